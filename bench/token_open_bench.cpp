// Opening a container on a SoftHSM2 token that holds 40 or 100 records of
// key pairs to remove, each naming a key pair no content names: the opening
// removes them all and drops the records. SoftHSM2 looks at every object
// of the token on each search, so one search per key pair made the opening
// grow with the square of the records (0.8 s for 40, 5 s for 100 on a
// desktop core); read once for all of them, it costs little more than the
// module's own removal of as many objects by their handles, measured beside
// it (0.2 s and 0.9 s: SoftHSM2's file store makes each removal dearer the
// more objects the token holds). Each iteration starts from the token's
// files as they were before the first opening.
#include <benchmark/benchmark.h>
#include <openssl/obj_mac.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/container/ContainerFile.h"
#include "platform/p11/P11Storage.h"
#include "platform/p11/P11Support.h"
#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"

namespace fs = std::filesystem;
using namespace zrx;
using namespace zrx::tokenstorage;

namespace {

constexpr char kPassword[] = "Пароль-контейнера-1";

// A SoftHSM2 token store of the benchmark's own, in a temporary folder
// (SoftHSM2 reads its configuration once, when it first starts).
class TokenStore {
public:
    TokenStore() {
        char pattern[] = "/tmp/zrx-bench-token-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        dir_ = pattern;
        fs::create_directories(dir_ / "tokens");
        if (FILE* f = std::fopen((dir_ / "softhsm2.conf").c_str(), "w")) {
            std::fprintf(f, "directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n",
                         (dir_ / "tokens").c_str());
            std::fclose(f);
        }
        ::setenv("SOFTHSM2_CONF", (dir_ / "softhsm2.conf").c_str(), 1);
    }
    ~TokenStore() {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    // A fresh token at the starting PIN; its location, empty when none.
    std::string newToken() {
        const std::string command = "softhsm2-util --init-token --free --label bench --so-pin 12345678 --pin '" +
                                    std::string(getCTXDef_p()) + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || initP11Lib() != 0) return {};
        TCStringList tokens;
        if (listTokenDevices(tokens) != 1) return {};
        return "$:" + std::string(tokens[0].str());
    }
    // The token's files copied aside, and put back (the module closed
    // around both: SoftHSM2 reads a token's files when it starts).
    void keep() {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        fs::remove_all(dir_ / "kept");
        fs::copy(dir_ / "tokens", dir_ / "kept", fs::copy_options::recursive);
    }
    void putBack() {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        fs::remove_all(dir_ / "tokens");
        fs::copy(dir_ / "kept", dir_ / "tokens", fs::copy_options::recursive);
    }

private:
    fs::path dir_;
};

// A saved container, and `records` key pairs of ours, each named by a
// record of keys to remove and by no content (a save killed before it took
// them off). False when the token cannot be set up.
bool setUp(const std::string& location, int records) {
    auto storage = makeTokenKeyStorage(location);
    container::ContainerImage image;
    image.meta.name = "bench";
    if (storage->save(kPassword, image) != 0) return false;
    TCP11Slot* slot = nullptr;
    if (findTokenSlot(location.substr(2).c_str(), &slot) != 0) return false;
    TCP11Token token;
    if (token.startSession(slot, true) != 0 || token.login(kPassword, false) != 0) return false;
    const std::string params = derOfObject(NID_X9_62_prime256v1);
    CK_MECHANISM mech{CKM_EC_KEY_PAIR_GEN, nullptr, 0};
    for (int i = 0; i < records; ++i) {
        const std::string id = "bench-key-" + std::to_string(i);
        std::vector<CK_ATTRIBUTE> pub = {attrBool(CKA_TOKEN, true), attrText(CKA_LABEL, kOurLabel),
                                         attr(CKA_ID, id.data(), id.size()),
                                         attr(CKA_EC_PARAMS, params.data(), params.size())};
        std::vector<CK_ATTRIBUTE> priv = {attrBool(CKA_TOKEN, true), attrBool(CKA_PRIVATE, true),
                                          attrText(CKA_LABEL, kOurLabel), attr(CKA_ID, id.data(), id.size())};
        CK_OBJECT_HANDLE hPub = CK_INVALID_HANDLE, hPriv = CK_INVALID_HANDLE, record = CK_INVALID_HANDLE;
        if (token.generateKeyPair(mech, pub, priv, hPub, hPriv) != 0) return false;
        if (writePending(token, PendingKind::save, {id}, record) != 0) return false;
    }
    return true;
}

// A token holding the state's number of records, its files kept to put
// back before each iteration; its location, empty (the state told) when it
// could not be set up.
std::string preparedToken(TokenStore& store, benchmark::State& state) {
    const std::string location = store.newToken();
    if (location.empty() || !setUp(location, static_cast<int>(state.range(0)))) {
        state.SkipWithError("the token could not be set up (softhsm2-util, SoftHSM2)");
        return {};
    }
    store.keep();
    return location;
}

void BM_OpenSettlingRecords(benchmark::State& state) {
    TokenStore store;
    const std::string location = preparedToken(store, state);
    if (location.empty()) return;
    for (auto _ : state) {
        state.PauseTiming();
        store.putBack();
        auto storage = makeTokenKeyStorage(location);
        state.ResumeTiming();
        container::ContainerImage image;
        if (storage->load(kPassword, image) != 0) state.SkipWithError("the opening failed");
    }
    doneP11Lib();
}

// The module's own part: the same key pairs and records removed by their
// handles, found by one search, with no opening around it.
void BM_RemovingAsManyObjects(benchmark::State& state) {
    TokenStore store;
    const std::string location = preparedToken(store, state);
    if (location.empty()) return;
    for (auto _ : state) {
        state.PauseTiming();
        store.putBack();
        TCP11Slot* slot = nullptr;
        TCP11Token token;
        if (findTokenSlot(location.substr(2).c_str(), &slot) != 0 || token.startSession(slot, true) != 0 ||
            token.login(kPassword, false) != 0)
            state.SkipWithError("the token could not be opened");
        state.ResumeTiming();
        std::vector<CK_OBJECT_HANDLE> objs, records;
        findOurData(token, kPendingLabel, records);
        for (CK_OBJECT_CLASS cls : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
            findOurObjects(token, cls, {}, objs);
            for (CK_OBJECT_HANDLE h : objs) token.destroyObject(h);
        }
        for (CK_OBJECT_HANDLE h : records) token.destroyObject(h);
    }
    doneP11Lib();
}

}  // namespace

BENCHMARK(BM_RemovingAsManyObjects)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenSettlingRecords)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);
