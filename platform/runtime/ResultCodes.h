#pragma once
// Result codes: the top two bits give the class, bits 16..27 the facility.
#include <cstdint>

using KResult = uint32_t;

constexpr KResult KR_OK = 0;

constexpr bool isFailure(KResult c) { return c >= 0xC0000000u; }
constexpr bool isWarning(KResult c) { return c >= 0x80000000u && c < 0xC0000000u; }
constexpr bool isInformation(KResult c) { return c >= 0x40000000u && c < 0x80000000u; }
constexpr bool isSuccess(KResult c) { return c < 0x80000000u; }
// Facility number (0..0xFFF) of a code.
constexpr uint32_t facilityOf(KResult c) { return (c >> 16) & 0xFFFu; }
// Code within its facility (low 16 bits).
constexpr uint32_t codeOf(KResult c) { return c & 0xFFFFu; }
constexpr KResult makeResult(uint32_t severityBits, uint32_t facility, uint32_t code) {
    return (severityBits & 0xC0000000u) | ((facility & 0xFFFu) << 16) | (code & 0xFFFFu);
}

// Facilities.
constexpr uint32_t KFAC_RUNTIME = 0x080;  // the runtime library and the program's generic codes
constexpr uint32_t KFAC_CA = 0x090;       // the program's certification-authority texts
constexpr uint32_t KFAC_JCMP = 0x0C0;     // the registration-service client
constexpr uint32_t KFAC_SYSTEM = 0x040;   // system (errno-like) failures

// Named codes of the facility 0x080 that the libraries and the program share.
// Each code has one meaning and one text (Messages.cpp); a layer that
// reports one of them uses these names. The layers' own codes are numbered
// in blocks of their own: key containers 0x60..0x7F and 0xD0..0xDF, X.509
// objects 0x80..0x9F, XML 0xA0..0xAF, signed XML 0xB0..0xBF; 0xC0..0xCF
// and 0xE0 on follow here.
constexpr KResult KR_E_FAIL = 0xC0800001u;         // unspecified failure
constexpr KResult KR_E_READ = 0xC0800002u;         // a file cannot be read
constexpr KResult KR_E_WRITE = 0xC0800003u;        // a file cannot be written
constexpr KResult KR_E_DELETE = 0xC0800004u;       // files cannot be removed
constexpr KResult KR_E_INVALIDARG = 0xC0800005u;   // parameter, folder, name or object missing
constexpr KResult KR_E_NOTFOUND = 0xC0800007u;     // required object not found
constexpr KResult KR_E_ENCODE = 0xC080000Cu;       // DER encoding failed
constexpr KResult KR_E_DECODE = 0xC080000Du;       // DER decoding failed
constexpr KResult KR_E_DIGEST = 0xC080000Eu;       // digest differs
constexpr KResult KR_E_NOMEMORY = 0xC0800018u;     // out of memory or over a size limit
constexpr KResult KR_E_NOKEYS = 0xC0800019u;       // no keys or certificate of the kind
constexpr KResult KR_E_CANCELLED = 0xC0800024u;    // the user cancelled
constexpr KResult KR_E_IO = 0xC0800026u;           // file, download or process failure
constexpr KResult KR_E_EMPTY = 0xC080002Au;        // received object empty or without the wanted certificate
constexpr KResult KR_E_CHAIN = 0xC0800031u;        // broken chain
constexpr KResult KR_E_BADPARAM = 0xC0800032u;     // parameter list entry failed
constexpr KResult KR_E_NOPROFILE = 0xC0800046u;    // no key profile for the keys
constexpr KResult KR_E_FORMAT = 0xC0800049u;       // bad format of a section, attribute or macro
constexpr KResult KR_W_STARTKEYS = 0x80800001u;    // analysis: start-up keys
constexpr KResult KR_W_CERTEXPIRES = 0x80800002u;  // analysis: a certificate expires or has expired
constexpr KResult KR_W_NOTDONE = 0x80800003u;      // a step was refused or skipped
constexpr KResult KR_W_REPLACED = 0x80800026u;     // a damaged file was replaced
constexpr KResult KR_W_NOTSHOWN = 0x80800046u;     // part of a page is not shown
constexpr KResult KR_W_NOSIGNEDREQ = 0x808000C0u;  // a signed request was not made
constexpr KResult KR_I_NEWKEYS = 0x40800005u;      // next keys went into service
constexpr KResult KR_I_REVOCATION = 0x40800014u;   // a revocation request was signed
constexpr KResult KR_I_FILECOPIED = 0x40800016u;   // an updated file was put in place
constexpr KResult KR_I_DOWNLOADED = 0x40800021u;   // an updated file was downloaded
constexpr KResult KR_I_UPDATE = 0x40800022u;       // an update is available
constexpr KResult KR_I_NOCHECKDUE = 0x40800028u;   // no update check is due
constexpr KResult KR_E_SYSTEM = 0xC0400000u;       // | (errno & 0xFFFFF)

// A negative runtime error number (-errno and the like) as a system failure code.
constexpr KResult systemResult(int negErr) {
    return KR_E_SYSTEM | (static_cast<uint32_t>(negErr < 0 ? -negErr : negErr) & 0xFFFFFu);
}
