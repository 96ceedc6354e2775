// A view's watch over a container content: told before any entry leaves,
// whichever way it leaves, while the entry is still there; not told of
// additions, nor once it stopped watching; told, without a content, when the
// content itself goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/core/keys/ContentWatch.h"
#include "platform/core/keys/UserKeysContext.h"

namespace {

void addStorageKey(TCBaseUserKeysContext& ctx, const std::string& id) {
    zrx::container::KeyRecord rec;
    rec.id = id;
    rec.role = zrx::container::kRoleStorage;
    rec.algorithm = "AES";
    const std::string secret(32, '\x5A');
    rec.secret.assignBytes(secret.data(), secret.size());
    ctx.addPrivateKey(std::move(rec));
}

TEST(ContentWatch, ToldBeforeEveryWayEntriesGo) {
    TCBaseUserKeysContext ctx;
    TCSBaseKeysList& keys = ctx.ctx_StorageKeysList;
    int told = 0, countWhenTold = -1;
    TCContentWatch watch([&] {
        ++told;
        countWhenTold = keys.count();
    });
    watch.attach(&ctx);
    EXPECT_EQ(&ctx, watch.content());

    struct Case {
        const char* name;
        bool inUpdate;
        std::function<void()> change;
    } cases[] = {
        {"removed", false, [&] { keys.remove(keys.at(0)); }},
        {"removed by position", false, [&] { keys.removeAt(0); }},
        {"taken", false, [&] { keys.take(keys.at(0)); }},
        {"cleared", false, [&] { ctx.clearContent(); }},
        {"started anew", false, [&] { ctx.startNew("/tmp/new.zrx"); }},
        {"rolled back", true, [&] { ctx.cancelUpdate(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told = 0;
        addStorageKey(ctx, "key-1");
        if (c.inUpdate) ctx.beginUpdate();
        EXPECT_EQ(0, told);  // an addition takes nothing away
        c.change();
        EXPECT_EQ(1, told);
        EXPECT_EQ(1, countWhenTold);  // the entry was still there
        watch.attach(nullptr);
        ctx.clearContent();
        watch.attach(&ctx);
    }

    // A watch that stopped hears nothing.
    addStorageKey(ctx, "key-2");
    watch.attach(nullptr);
    told = 0;
    keys.removeAt(0);
    EXPECT_EQ(0, told);
}

TEST(ContentWatch, ToldWithoutAContentWhenTheContentGoes) {
    auto ctx = std::make_unique<TCBaseUserKeysContext>();
    addStorageKey(*ctx, "key-1");
    int told = 0;
    TCContentWatch* self = nullptr;
    TCBaseUserKeysContext* contentWhenTold = ctx.get();
    TCContentWatch watch([&] {
        ++told;
        contentWhenTold = self->content();
    });
    self = &watch;
    watch.attach(ctx.get());
    ctx.reset();
    EXPECT_EQ(1, told);
    EXPECT_EQ(nullptr, contentWhenTold);
    EXPECT_EQ(nullptr, watch.content());
    // Attached to nothing, it goes without touching the content that went.
}

}  // namespace
