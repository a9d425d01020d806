// The sync's parts that need no server: the category file from a server's
// categories and feeds, headlines merged into a channel's copy, which
// side's mark wins, and which unread lists are worth asking for.
#include "store/ReadMarks.h"
#include "store/Store.h"
#include "support/HttpServer.h"
#include "support/TempDir.h"
#include "sync/SyncCategory.h"
#include "sync/SyncEntries.h"
#include "sync/SyncMarks.h"
#include "sync/SyncPlan.h"
#include "sync/SyncRun.h"
#include "sync/SyncTables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace ks = kelvor::sync;
namespace store = kelvor::store;
using kelvor::test::TempDir;

namespace {

ks::Headline headline(int64_t id, int64_t updated, const std::string& title) {
    ks::Headline line;
    line.id = id;
    line.feed = 7;
    line.updated = updated;
    line.title = title;
    line.link = "https://example.org/" + std::to_string(id);
    line.content = "<p>" + title + "</p>";
    return line;
}

// "SyncId[*]" per item of the copy in order, "*" when starred.
std::string itemsOf(const std::string& text) {
    std::string out;
    for (size_t at = text.find("SyncId=\""); at != std::string::npos;
         at = text.find("SyncId=\"", at + 1)) {
        size_t end = text.find('"', at + 8);
        out += (out.empty() ? "" : " ") + text.substr(at + 8, end - at - 8);
        if (text.compare(end + 1, 11, " Starred=\"1") == 0)
            out += "*";
    }
    return out;
}

} // namespace

TEST(SyncCategory, FoldersPerServerCategoryAndReadBackForSubscriptions) {
    TempDir dir;
    std::vector<ks::ServerCategory> categories = {{3, "技术"}, {4, "空分类"}};
    std::vector<ks::ServerFeed> feeds = {{11, "LWN", "https://lwn.net/rss", 3},
                                           {12, "", "https://a.example/feed", 99}};
    std::string path = dir.write("fav/sync-x.xml", ks::categoryFileText("同步：x", categories, feeds));
    bool exists = false;
    std::vector<ks::CategoryChannel> channels = ks::readCategoryChannels(path, exists);
    ASSERT_TRUE(exists);
    ASSERT_EQ(channels.size(), 2u);
    // A feed of no category the server named stays, at the top, titled by address.
    EXPECT_EQ(channels[0].feed, "https://a.example/feed");
    EXPECT_EQ(channels[0].title, "https://a.example/feed");
    EXPECT_EQ(channels[0].folder, "");
    EXPECT_EQ(channels[1].folder, "技术");
    std::string text = dir.read("fav/sync-x.xml");
    EXPECT_NE(text.find("<TreeNode Title=\"空分类\" NodeSrc=\"\">"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=\"fav\""), std::string::npos);

    ks::readCategoryChannels(dir.file("fav/none.xml"), exists);
    EXPECT_FALSE(exists); // a missing file is made again, not read as "unsubscribe all"

    EXPECT_EQ(ks::serverKey("https://me:secret@Rss.Example.org:8443/tt-rss/"),
              "Rss.Example.org-8443");
    EXPECT_EQ(ks::serverKey("http://[::1]/"), "1");
    EXPECT_EQ(ks::categoryFileName("http://127.0.0.1:8183"), "fav/sync-127.0.0.1-8183.xml");
}

TEST(SyncEntries, MergeKeepsWhatTheServerHasNewestFirstWithStars) {
    ks::CopyUpdate update{"", "https://a.example/feed", "A", {}, {1, 2, 3}, {}};
    update.added = {headline(1, 1000, "one"), headline(2, 3000, "two"), headline(3, 2000, "three")};
    std::string first = ks::mergedCopyText("", update);
    EXPECT_EQ(itemsOf(first), "2 3 1");
    EXPECT_NE(first.find("BaseURL=\"https://a.example/feed\""), std::string::npos);

    // Later: 3 left the server, 4 is new, 2 came again changed, 1 is starred;
    // an item without an article id came from the feed's site and goes.
    std::string old = first;
    old.insert(old.find("  <TreeNode"), "  <TreeNode Title=\"site\" Href=\"https://x/\"/>\n");
    update.added = {headline(4, 4000, "four"), headline(2, 3000, "two again")};
    update.present = {1, 2, 4};
    update.starred = {1};
    std::string second = ks::mergedCopyText(old, update);
    EXPECT_EQ(itemsOf(second), "4 2 1*");
    EXPECT_NE(second.find("two again"), std::string::npos);
    EXPECT_EQ(second.find("Title=\"site\""), std::string::npos);
    EXPECT_NE(second.find("Title=\"one\""), std::string::npos); // kept from the old copy

    update.added.clear(); // nothing new: the same text, so no write
    EXPECT_EQ(ks::mergedCopyText(second, update), second);
}

TEST(SyncEntries, CopyGoesWhereTheTreeLooksForTheChannel) {
    TempDir dir;
    dir.write("rss/A.xml", "<?xml version=\"1.0\"?><Tree Type=\"rss\" BaseURL=\"https://other/\"/>");
    EXPECT_EQ(ks::channelCopyPath(dir.path(), "A", "https://a.example/feed"),
              dir.file("rss/A[1].xml"));
    EXPECT_EQ(ks::channelCopyPath(dir.path(), "A", "https://other/"), dir.file("rss/A.xml"));
    EXPECT_EQ(ks::rfc822Date(1704067200), "Mon, 01 Jan 2024 00:00:00 +0000");
}

TEST(SyncMarks, TheLaterChangeWins) {
    using O = ks::MarkOutcome;
    // Last sync at 1000, now 2000: a change on the server counts as made at 1500.
    auto decide = [](bool agreed, std::optional<bool> reader, int64_t when, bool server) {
        return ks::decideMark({agreed, reader, when, server, 1000, 2000});
    };
    EXPECT_EQ(decide(false, std::nullopt, 0, false), O::Agree);
    EXPECT_EQ(decide(false, true, 1100, false), O::ToServer);     // only the reader's
    EXPECT_EQ(decide(false, std::nullopt, 0, true), O::ToReader); // only the server's
    EXPECT_EQ(decide(false, true, 1100, true), O::Agree);         // both the same way
    // Read on the server; in the reader unread and read again: the later wins.
    EXPECT_EQ(decide(true, true, 1900, false), O::ToServer);
    EXPECT_EQ(decide(true, true, 1200, false), O::ToReader);
}

TEST(SyncMarks, ReaderMarksSinceTheLastSyncAreQueuedAndStarsKept) {
    TempDir dir;
    store::Store db(dir.path());
    ks::SyncTables tables(db, "host");
    tables.putArticle({1, 7, "https://a.example/feed", "https://example.org/1", false, false});
    tables.putArticle({2, 7, "https://a.example/feed", "https://example.org/2", false, false});
    store::setRead(db, "https://a.example/feed", "https://example.org/1", true, 500);
    store::setRead(db, "https://a.example/feed", "https://example.org/2", true, 1500);
    tables.collectReaderChanges(1000);
    std::vector<ks::PendingMark> pending = tables.pending();
    ASSERT_EQ(pending.size(), 1u); // the mark from before the last sync was settled then
    EXPECT_EQ(pending[0].article, 2);
    EXPECT_TRUE(pending[0].value);

    EXPECT_TRUE(ks::setStarred(db, "https://a.example/feed", "https://example.org/1", true, 1600));
    EXPECT_TRUE(ks::isStarred(db, "https://a.example/feed", "https://example.org/1"));
    EXPECT_FALSE(ks::setStarred(db, "https://a.example/feed", "https://example.org/9", true, 1600));
    EXPECT_EQ(tables.pending().size(), 2u);
}

TEST(SyncPlan, UnreadListsOnlyWhereTheCountsMoved) {
    // Few unread on the server: one list over every feed, which sees even a
    // read and an unread in the same feed.
    ks::UnreadLists few = ks::planUnreadLists({{1, 30, 30}, {2, 10, 10}}, 200);
    EXPECT_TRUE(few.everyFeed);

    // Many: only the feeds whose count is not the expected one, or none.
    std::vector<ks::FeedUnread> many;
    for (int64_t feed = 1; feed <= 100; ++feed)
        many.push_back({feed, 200, 200});
    ks::UnreadLists quiet = ks::planUnreadLists(many, 200);
    EXPECT_FALSE(quiet.everyFeed);
    EXPECT_TRUE(quiet.feeds.empty());
    many[4].server = 197;  // read elsewhere
    many[60].server = 201; // made unread elsewhere
    ks::UnreadLists moved = ks::planUnreadLists(many, 200);
    EXPECT_FALSE(moved.everyFeed);
    EXPECT_EQ(moved.feeds, (std::vector<int64_t>{5, 61}));

    // When the feeds that moved hold most of the unread, one list costs less.
    for (ks::FeedUnread& feed : many)
        feed.expected = 0;
    EXPECT_TRUE(ks::planUnreadLists(many, 200).everyFeed);
}

TEST(SyncTables, StateIsKeptPerServerAndArticlesForgotten) {
    TempDir dir;
    store::Store db(dir.path());
    ks::SyncTables one(db, "one"), two(db, "two");
    EXPECT_EQ(one.state("since_id"), 0);
    one.setState("since_id", 40);
    one.setState("since_id", 42);
    EXPECT_EQ(one.state("since_id"), 42);
    EXPECT_EQ(two.state("since_id"), 0);
    one.putArticle({1, 7, "c", "e1", false, false});
    one.putArticle({2, 7, "c", "e2", true, false});
    one.forgetArticles({1, 99});
    auto left = one.articles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.at(2).read);
}

// Closing the window ends a sync waiting on a server that does not answer,
// at once rather than at the timeout, and leaves the home as it was.
TEST(SyncStop, EndsACallUnderWayAndWritesNothing) {
    kelvor::test::HttpServer server;
    kelvor::test::HttpResponse stalled;
    stalled.stall = true;
    server.serve("/api/", stalled);
    kelvor::test::TempDir home;
    home.write("index.xml", "<Tree/>");
    std::atomic<bool> stop{false};
    ks::Account account{server.url("/"), "admin", "secret", &stop};
    std::thread closer([&] {
        while (server.requestCount() == 0)
            std::this_thread::yield();
        stop = true;
    });
    auto started = std::chrono::steady_clock::now();
    ks::SyncReport report = ks::runSync(home.path(), account);
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(report.error, "同步已停止：程序正在退出");
    EXPECT_FALSE(std::filesystem::exists(home.file("fav")));
}
