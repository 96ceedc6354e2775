#pragma once
// Key material in memory. OpenSSL keeps private key values in its secure
// heap (locked, kept out of core dumps, wiped when freed), and every block
// OpenSSL frees is wiped first: its encoders leave private-key encodings
// (PKCS#8 among them) in buffers they free without clearing.

// Installs both; it runs by itself before the static initialisers of a
// program that calls it (later calls answer the first call's result). True
// when OpenSSL's frees are wiped and its secure heap is in use.
bool protectKeyMemory();
