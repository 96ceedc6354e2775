#pragma once
// Names of the transport error numbers (12001 and up) and reason texts of HTTP statuses, for the
// download client's messages.
#include <cstdint>

// The constant name of a transport error number, "Unkn" for others.
const char* winHttpErrorName(int32_t number);
// The reason text of an HTTP status ("Not Found"), "Unknown Status" outside the table.
const char* httpStatusText(int status);
