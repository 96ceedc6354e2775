// The values a token hands back, read as each record is: a record of keys
// still to remove, a PIN record and a content copy. A record that reads
// names no empty identifier and writes back to what it read; a PIN record
// writes back to what it read (its boot identifier cut as written); a
// content copy that reads writes back to a value that reads again, of the
// same generation.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/p11/TokenRecords.h"

using namespace zrx;
using namespace zrx::tokenstorage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);

    PendingRecord record;
    if (decodePendingRecord(value, record)) {
        for (const std::string& id : record.ids)
            if (id.empty() || id.size() > 255) std::abort();
        PendingRecord again;
        if (!decodePendingRecord(encodePendingRecord(record), again) || again.kind != record.kind ||
            again.ids != record.ids || again.owner.boot != record.owner.boot ||
            again.owner.machine != record.owner.machine || again.owner.pid != record.owner.pid ||
            again.owner.start != record.owner.start)
            std::abort();
        // A record of the form written now is written back byte for byte.
        if (value[4] == 2 && encodePendingRecord(record) != value) std::abort();
    }

    PinState pin;
    if (decodePinState(value, pin)) {
        PinState again;
        if (!pin.present || !decodePinState(encodePinState(pin), again) || again.changes != pin.changes ||
            again.changing != pin.changing || again.startingPin != pin.startingPin ||
            again.done.sinceBoot != pin.done.sinceBoot || again.done.boot != pin.done.boot.substr(0, 64))
            std::abort();
    }

    SecureBytes content;
    content.assignBytes(value.data(), value.size());
    container::ContainerImage image;
    const uint64_t generation = generationOf(value);
    if (decodeContentValue(content, image) == 0) {
        SecureBytes body, written;
        container::serializeContentTo(image, body);
        encodeContentValue(generation, body, written);
        container::ContainerImage again;
        if (decodeContentValue(written, again) != 0 || generationOf(std::string(written.view())) != generation ||
            again.keys.size() != image.keys.size() || again.certs.size() != image.certs.size() ||
            again.requests.size() != image.requests.size())
            std::abort();
    }
    return 0;
}
