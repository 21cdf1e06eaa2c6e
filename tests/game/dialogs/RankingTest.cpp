// The ranking against a real HTTP server on 127.0.0.1 (started by the
// fixture on a free port, stopped in its teardown): the request, the list it
// builds from what was received, the player's own row, failures and an
// answer that comes after the dialog closed. Also the About box.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/Label.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/TableView.h"
#include "game/net/Platform.h"
#include "game/net/httpHelper.h"
#include "tests/game/dialogs/DialogFixture.h"
#include "tests/support/HttpServerThread.h"

namespace {

using kf::Vec2;
using namespace std::chrono_literals;

// A player whose identity holds characters that would change a URL.
class PlayerPlatform : public NonePlatform {
public:
    // Unencoded, the space would break the request line and the '#' would cut off the rest of the
    // URL.
    std::string getMyUUID() override { return "dev #1"; }
    std::string getMMChannel() override { return "ch&an=nel"; }
    // Put raw into the query, this would end the userid at "u=1" and add a second gametype of 9.
    std::string getUserId() override { return "u=1&gametype=9"; }
    std::string getNickName() override { return "Mira"; }
    std::string getVerName() override { return "2.3.4"; }
};

// The fields stand in the order in which the reply lists them. All are text, because the reply is
// plain text.
struct Row {
    std::string rank, id, name, hero, stage;
};
// Builds a reply body: commas between fields and '|' between rows, as in
// "1,id0,P0,0,90|2,id1,P1,1,88". Nothing is escaped, so a field must not hold either separator.
std::string joinRows(const std::vector<Row>& rows)
{
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        out += (i ? "|" : "") + r.rank + "," + r.id + "," + r.name + "," + r.hero + "," + r.stage;
    }
    return out;
}
// The top 20 (stages 90 down to 52, heroes 0 to 4 in turn) and the reference
// rows 20 to 24: ranks 50, 120, 300, 800, 2000 at stages 30, 20, 12, 6, 2.
std::vector<Row> fullRows()
{
    std::vector<Row> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back({std::to_string(i + 1), "id" + std::to_string(i), "P" + std::to_string(i),
                        std::to_string(i % 5), std::to_string(90 - 2 * i)});
    const char* ranks[5] = {"50", "120", "300", "800", "2000"};
    const int stages[5] = {30, 20, 12, 6, 2};
    // With these the list has 25 rows, of which the dialog shows the first 20. None is named like
    // the player, so a test that wants a match has to rename a row.
    for (int k = 0; k < 5; ++k) rows.push_back({ranks[k], "r", "ref", "0", std::to_string(stages[k])});
    return rows;
}

// What the Start menu does with the dialog: opens it and closes it with its
// handler (panel and mask removed, panel cleared).
class StartStandIn : public kf::Node {
public:
    static kf::Ref<StartStandIn> create() { return kf::makeInit<StartStandIn>(); }
    // The close handler given to the dialog. The sender tells who closed it: the button when
    // tapped, the dialog layer after a failed request, null when a test calls it directly. Each
    // call counts, whether or not a panel was open.
    void closeRanking(kf::Object* sender)
    {
        ++closes;
        lastSender = sender;
        if (dialog->rankingPanel) dialog->rankingPanel->removeFromParent();
        // The mask is a separate child of the layer, not part of the panel, so it must be removed
        // too or it would go on swallowing touches.
        if (dialog->maskMenu) dialog->maskMenu->removeFromParent();
        dialog->rankingPanel = nullptr;
    }
    // The About box opens over the dimmer and not over the mask, so closing it means hiding the
    // dimmer.
    void closeAbout(kf::Object*)
    {
        ++closes;
        if (dialog->aboutPanel) dialog->aboutPanel->removeFromParent();
        dialog->dimmer->setVisible(false);
    }
    // Must be set before either handler can run, since both use it unchecked. SetUp does this
    // right after creating the node.
    DialogLayer* dialog = nullptr;
    int closes = 0;
    // Kept for comparison only and not dereferenced, as the sender may be gone by the time a test
    // looks.
    kf::Object* lastSender = nullptr;
};

// Two threads meet here: the server's handler and the test, which share the members guarded by
// mutex_. A test picks the reply with answer() or hang(), opens the dialog, then steps frames with
// pumpUntil() until the reply has been delivered on its own thread.
class Ranking : public DialogTest {
protected:
    // Body replies with body_ after delayMs_. Hang holds the reply back until teardown releases it
    // or 20 s have passed.
    enum class Mode { Body, Hang };

    void SetUp() override
    {
        // The base comes first: it resets the game state and creates the dialog, and everything
        // below writes into that state or points at that dialog.
        DialogTest::SetUp();
        Platform::install(std::make_unique<PlayerPlatform>());
        // Three entries matter to the ranking: 7 is the title, 8 the toast after a failure and 9
        // the format of the stage line. The rest are filler.
        std::vector<std::string> texts(17, "-");
        texts[7] = "Top Players";
        texts[8] = "No ranking now.";
        texts[9] = "Stage %d";
        data->dialogTexts = ConfigRow(texts);
        data->aboutTexts = ConfigRow(std::vector<std::string>{"A", "B", "C", "D", "E", "Version: "});
        // The last entry, hero 3, supplies the portrait of the player's own row, heroS4.png.
        data->equipped = {0, 1, -1, -1, 3};
        start = StartStandIn::create();
        start->dialog = dialog;

        server_.Get("/rank.ashx", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            requests_.push_back(req);
            // The wait lets go of the mutex, so the test thread can still use requestCount() or
            // answer() while a request hangs. The limit makes the handler end even if nobody
            // releases it.
            if (mode_ == Mode::Hang) released_.wait_for(lock, 20s, [this] { return release_; });
            std::string body = body_;
            int delay = delayMs_;
            // Body and delay are copied before the lock is dropped. A sleeping reply therefore
            // keeps its own text when a test calls answer() for the next request, and the test is
            // not blocked during the delay.
            lock.unlock();
            if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            res.set_content(body, "text/plain");
        });
        server_.set_keep_alive_max_count(1);  // one request per connection: stop() need not wait
        port_ = listener_.start();
        // The port is known only once the server has started, so the service URL is set after this
        // check.
        ASSERT_GT(port_, 0);
        ASSERT_TRUE(server_.is_running());
        // The service URL is static and outlives the fixture, so the old one is kept for teardown
        // to put back.
        previousUrl_ = httpHelper::getServiceUrl();
        httpHelper::setServiceUrl("http://127.0.0.1:" + std::to_string(port_) + "/");
    }

    void TearDown() override
    {
        {
            // Set under the mutex that the hanging handler waits on, so the handler cannot check
            // the flag and then miss the notification.
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        // Answers still on their way arrive (into nothing, once the scene is
        // gone) before the server stops.
        pumpUntil([] { return httpHelper::getInstance()->pendingItemCount() == 0; }, 15);
        // The order matters: the server stops only after the pending requests were pumped out, and
        // the URL and platform are restored before the base class drops the scene and the game
        // state.
        listener_.stop();
        httpHelper::setServiceUrl(previousUrl_);
        Platform::install(nullptr);
        start = nullptr;
        DialogTest::TearDown();
    }

    // Sets the reply for requests that arrive from now on, and ends Hang mode. Leaving out the
    // delay resets it to 0. Call it before open(), since the handler reads these values as soon as
    // the request comes in.
    void answer(std::string body, int delayMs = 0)
    {
        std::lock_guard lock(mutex_);
        mode_ = Mode::Body;
        body_ = std::move(body);
        delayMs_ = delayMs;
    }
    void hang()
    {
        std::lock_guard lock(mutex_);
        mode_ = Mode::Hang;
    }
    // A request counts from its arrival, before any delay or hang, so a test can tell "received"
    // from "answered".
    size_t requestCount()
    {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    // Returns a copy, so the caller can read it without the lock. Before the first request it is
    // an empty one.
    httplib::Request lastRequest()
    {
        std::lock_guard lock(mutex_);
        return requests_.empty() ? httplib::Request() : requests_.back();
    }

    // Steps frames (which deliver the answers) until pred holds; false
    // after `seconds` of real time.
    bool pumpUntil(const std::function<bool()>& pred, double seconds)
    {
        // The limit is real time, not frames, because the reply travels over a real socket whose
        // speed has nothing to do with the scene's clock.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            step();
            // The short sleep gives the server thread room to work and keeps the loop from
            // spinning at full load.
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Also true when no request was ever made, so it says something only after open().
    static bool answered() { return httpHelper::getInstance()->pendingItemCount() == 0; }

    void open() { dialog->doDialogRanking(start.get(), menuHandler(&StartStandIn::closeRanking)); }
    // Opens the dialog and waits for its answer (and the pop-in).
    void openAndWait(double seconds = 10)
    {
        // Returns with the request still under way. Its result arrives later, during a step().
        open();
        // A failed ASSERT leaves only this helper, not the test that called it, so later checks in
        // the test still run.
        ASSERT_TRUE(pumpUntil(answered, seconds)) << "no answer in time";
        advance(0.5);
    }
    // Closes through the real handler, so each use adds one to start->closes.
    void closeAndReopen(double seconds = 10)
    {
        start->closeRanking(nullptr);
        openAndWait(seconds);
    }

    // Looks the table up anew each time, by tag 1 in the panel. A stored pointer would go stale
    // when the dialog is closed and reopened. Null while no dialog is open.
    kf::TableView* table() const
    {
        return dialog->rankingPanel ? dynamic_cast<kf::TableView*>(dialog->rankingPanel->getChildByTag(1))
                                    : nullptr;
    }
    kf::TableViewCell* cellAt(unsigned i) const { return table() ? table()->cellAtIndex(i) : nullptr; }

    // What a row cell shows.
    struct CellView {
        std::string medal;     // "rankN.png", or ""
        std::string place;     // the num4 label's text
        std::string portrait;  // the picture inside the hero box, or ""
        std::string name;      // the name label
        std::string stage;     // the stage label, or "<none>"
        bool separator = false;
        kf::Label* nameLabel = nullptr;
    };
    // Reads a row back from its child nodes, telling them apart by picture name, type or position.
    // The cell must not be null. A part the row does not have keeps its default, which is how
    // tests recognise a missing one.
    static CellView view(kf::Node* cell)
    {
        CellView v;
        v.stage = "<none>";
        for (auto& c : cell->getChildren()) {
            std::string pic = pictureOf(c.get());
            // A prefix test: rfind from position 0 can match only at the start of the name.
            if (pic.rfind("rank", 0) == 0) v.medal = pic;
            if (pic == "fengexian2.png") v.separator = true;
            if (pic == "box.png" && !c->getChildren().empty())
                v.portrait = pictureOf(c->getChildren()[0].get());
            if (auto* bm = dynamic_cast<kf::LabelBMFont*>(c.get())) v.place = bm->getString();
            if (auto* l = dynamic_cast<kf::Label*>(c.get())) {
                // Name and stage are both plain labels, so position alone separates them. If the
                // row's layout moves, these two points must move along, or the fields stay at
                // their defaults.
                if (l->getPosition() == Vec2(198, 50)) {
                    v.name = l->getString();
                    v.nameLabel = l;
                } else if (l->getPosition() == Vec2(198, 28)) {
                    v.stage = l->getString();
                }
            }
        }
        return v;
    }

    // The texts of the toasts on the layer.
    std::vector<std::string> toasts() const
    {
        std::vector<std::string> out;
        // A toast is any child at z-order 80, and its text is the label with tag 0.
        for (auto& c : dialog->getChildren())
            if (c->getZOrder() == 80)
                if (auto* l = dynamic_cast<kf::Label*>(c->getChildByTag(0))) out.push_back(l->getString());
        return out;
    }

    kf::Ref<StartStandIn> start;

private:
    httplib::Server server_;
    kf::test::HttpServerThread listener_{server_};
    int port_ = 0;
    std::string previousUrl_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    Mode mode_ = Mode::Body;
    std::string body_;
    int delayMs_ = 0;
    std::vector<httplib::Request> requests_;
};

TEST_F(Ranking, OpensOverTheMaskAndAsksWithTheIdentityEncoded)
{
    // The 300 ms delay holds the reply back long enough to check the spinner and the empty table
    // first.
    answer(joinRows(fullRows()), 300);
    open();
    ASSERT_TRUE(dialog->rankingPanel);
    kf::Node* panel = dialog->rankingPanel.get();
    EXPECT_EQ(panel->getZOrder(), 10);
    ASSERT_TRUE(dialog->maskMenu);
    EXPECT_EQ(dialog->maskMenu->getZOrder(), 9);
    EXPECT_NE(dynamic_cast<kf::Scale9Sprite*>(panel), nullptr);
    EXPECT_EQ(panel->getContentSize(), (kf::Size{384, 460}));
    EXPECT_EQ(panel->getPosition(), Vec2(400, 232));
    EXPECT_FALSE(dialog->dimmer->isVisible());
    kf::Ref<kf::Node> spinner(panel->getChildByTag(0));  // kept: the answer removes it
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(pictureOf(spinner), "loading.png");
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->getViewSize(), (kf::Size{384, 378}));
    EXPECT_EQ(table()->getPosition(), Vec2(0, 22));
    EXPECT_EQ(table()->getCellCount(), 0u) << "nothing before the first answer";

    // The spinner turns while the answer is on its way.
    advance(0.25);
    // Half a turn in a quarter of a second, so two full turns a second.
    EXPECT_NEAR(spinner->getRotation(), 180, 1);
    // The mask takes every touch outside the dialog.
    tap({60, 440});
    EXPECT_EQ(belowPresses, 0);

    ASSERT_TRUE(pumpUntil(answered, 10));
    httplib::Request req = lastRequest();
    EXPECT_EQ(req.path, "/rank.ashx");
    // The server has already decoded the values, so equality shows that each one survived the trip
    // through the URL unchanged.
    EXPECT_EQ(req.get_param_value("userid"), "u=1&gametype=9");
    EXPECT_EQ(req.get_param_value("uuid"), "dev #1");
    EXPECT_EQ(req.get_param_value("gametype"), "0");
    EXPECT_EQ(req.get_param_value("channel"), "ch&an=nel");
    // An unencoded '&' in any value would have shown up here as an extra parameter.
    EXPECT_EQ(req.params.size(), 4u);
    EXPECT_EQ(panel->getChildByTag(0), nullptr) << "the spinner goes with the answer";

    // The close button sits above the mask.
    advance(0.5);
    kf::Node* title = nullptr;
    kf::Node* close = nullptr;
    for (auto& c : panel->getChildren()) {
        if (auto* l = dynamic_cast<kf::Label*>(c.get()); l && l->getString() == "Top Players") title = l;
        // The close button is the first item of the panel's menu.
        if (auto* m = dynamic_cast<kf::Menu*>(c.get()); m && !m->getChildren().empty())
            close = m->getChildren()[0].get();
    }
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getPosition(), Vec2(192, 435));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->getPosition(), Vec2(364, 440));
    // The button's position is taken as a point of the panel, which holds as long as its menu sits
    // at the panel's origin.
    tap(panel->convertToWorldSpace(close->getPosition()));
    EXPECT_EQ(start->closes, 1);
    EXPECT_FALSE(dialog->rankingPanel);
}

TEST_F(Ranking, PlayerFoundAtRowSevenSeesTwentyRows)
{
    // A row counts as the player's when both name and stage agree. Row 7 would have stage 90 - 14
    // = 76, so it is given the player's name and stage 77.
    data->stage = 77;
    std::vector<Row> rows = fullRows();
    rows[7].name = "Mira";
    rows[7].stage = "77";
    answer(joinRows(rows));
    openAndWait();
    EXPECT_EQ(dialog->tableMode, 0);
    EXPECT_EQ(dialog->rankCount, 20);
    ASSERT_EQ(table()->getCellCount(), 20u);
    // The five reference rows are kept though not shown, as they are needed to estimate a place.
    EXPECT_EQ(dialog->rankRows.size(), 25u);

    const struct {
        unsigned i;
        const char* medal;
        Vec2 medalAt;
    } medals[] = {{0, "rank1.png", {70, 46}}, {1, "rank2.png", {64, 36}}, {2, "rank3.png", {58, 36}}};
    for (const auto& m : medals) {
        CellView v = view(cellAt(m.i));
        EXPECT_EQ(v.medal, m.medal);
        EXPECT_EQ(v.place, "") << "a medal, no number";
        for (auto& c : cellAt(m.i)->getChildren())
            if (pictureOf(c.get()) == m.medal) {
                EXPECT_EQ(c->getPosition(), m.medalAt);
            }
    }
    CellView v7 = view(cellAt(7));
    EXPECT_EQ(v7.medal, "");
    // Row 7 is the eighth place. From the fourth row on the number is drawn where the first three
    // have a medal.
    EXPECT_EQ(v7.place, "8");
    // Pictures are numbered from 1 and heroes from 0: row 7 has hero 7 % 5 = 2, hence heroS3.png.
    EXPECT_EQ(v7.portrait, "heroS3.png");  // hero index 2
    EXPECT_EQ(v7.name, "Mira");
    EXPECT_EQ(v7.stage, "Stage 77");
    EXPECT_TRUE(v7.separator);
    ASSERT_NE(v7.nameLabel, nullptr);
    EXPECT_EQ(v7.nameLabel->getColor(), (kf::Color3B{0, 0, 0}));
    EXPECT_EQ(v7.nameLabel->getAnchorPoint(), Vec2(0, 0.5f));
    CellView v19 = view(cellAt(19));
    EXPECT_EQ(v19.place, "20");
    EXPECT_EQ(v19.name, "P19");
    EXPECT_EQ(v19.stage, "Stage 52");
    EXPECT_EQ(cellAt(0)->getContentSize(), (kf::Size{384, 72}));

    // Touching a cell only logs it.
    clearLog();
    // The cell's position is relative to its parent, so the parent converts it. Adding (192, 36)
    // aims at the middle of the 384 x 72 cell.
    kf::Node* c3 = cellAt(3);
    tap(c3->getParent()->convertToWorldSpace(c3->getPosition() + Vec2(192, 36)));
    EXPECT_TRUE(logContains("cell touched at index: 3"));
}

// A player outside the top 20 gets a 21st row with an estimate from the
// reference rows (stages 30, 20, 12, 6, 2 at ranks 50 ... 2000).
TEST_F(Ranking, PlayerOutsideTheTopTwentyGetsTheEstimateInTheTwentyFirstRow)
{
    std::vector<Row> rows = fullRows();
    rows[3].name = "Mira";  // the same name at another stage is someone else
    rows[3].stage = "88";
    answer(joinRows(rows));
    // The estimate is the rank of the last reference row whose stage is strictly higher than the
    // player's. Stage 25 lies below 30 but not below 20, giving "50+". Stage 12 only ties with
    // rank 300, so it stays at "120+". With no higher reference row, as at 35 or 30, it is "20+".
    const struct {
        int stage;
        const char* estimate;
    } cases[] = {{35, "20+"}, {30, "20+"}, {25, "50+"}, {12, "120+"}, {3, "800+"}, {1, "2000+"}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage));
        data->stage = c.stage;
        // The stage is set before each opening, so both the request and the list built from its
        // answer see the new value.
        if (first)
            openAndWait();
        else
            closeAndReopen();
        first = false;
        // The 20 best and the player's own row. The reference rows do not add to the count.
        EXPECT_EQ(dialog->rankCount, 21);
        ASSERT_EQ(table()->getCellCount(), 21u);
        CellView own = view(cellAt(20));
        EXPECT_EQ(own.medal, "");
        EXPECT_EQ(own.place, c.estimate);
        EXPECT_EQ(own.portrait, "heroS4.png");  // equipped[4] is 3
        EXPECT_EQ(own.name, "Mira");
        EXPECT_EQ(own.stage, "Stage " + std::to_string(c.stage));
    }
}

TEST_F(Ranking, FewerAndShortRowsShowOnlyWhatWasReceived)
{
    data->stage = 4;
    // The byte 0xff cannot occur in valid UTF-8, and the line break and tab would spoil a one-line
    // label. The hex escape ends before the R, which is not a hex digit.
    const std::string longName = "Sir \xffReginald\nthe\tUnbreakable of Westmarch and the Far Isles";
    std::vector<std::string> pieces = {
        "1,a,Ann,0,40",    // complete
        "2,b,Bo",          // no hero, no stage
        "3",               // the rank alone
        "4,d,Cy,abc,xyz",  // neither hero nor stage is a number
        "5,e,Di,99,30",    // a hero beyond the table
        "6,f,Ed,-1,29",    // a negative hero
        "7,g," + longName + ",1,28",
        "8,h,Fay,4,27",
    };
    std::string body;
    for (auto& p : pieces) body += (body.empty() ? "" : "|") + p;
    answer(body + "|\r\n");  // an empty row and a line end at the end
    // The log is emptied here so that the checks on picture names below see only what this opening
    // wrote.
    clearLog();
    openAndWait();
    // The trailing "|\r\n" splits off a ninth piece holding nothing but a line end, which must not
    // become a row.
    EXPECT_EQ(dialog->rankRows.size(), 8u);
    EXPECT_EQ(dialog->rankCount, 9) << "eight rows and the player's";
    ASSERT_EQ(table()->getCellCount(), 9u);

    // The medal goes by the row's place in the list, so a row cut short still gets it. Only the
    // parts whose fields are missing are left out.
    CellView v1 = view(cellAt(1));
    EXPECT_EQ(v1.medal, "rank2.png");
    EXPECT_EQ(v1.name, "Bo");
    EXPECT_EQ(v1.portrait, "");
    EXPECT_EQ(v1.stage, "<none>");
    CellView v2 = view(cellAt(2));
    EXPECT_EQ(v2.name, "");
    EXPECT_EQ(v2.stage, "<none>");
    CellView v3 = view(cellAt(3));
    // The fields are judged one by one: the unusable hero and stage are dropped while the place is
    // still shown.
    EXPECT_EQ(v3.place, "4");
    EXPECT_EQ(v3.portrait, "");
    EXPECT_EQ(v3.stage, "<none>");
    EXPECT_EQ(view(cellAt(4)).portrait, "") << "hero 99";
    EXPECT_EQ(view(cellAt(4)).stage, "Stage 30");
    EXPECT_EQ(view(cellAt(5)).portrait, "") << "hero -1";
    EXPECT_EQ(view(cellAt(7)).portrait, "heroS5.png");
    EXPECT_EQ(view(cellAt(7)).stage, "Stage 27") << "the line end is not part of the last row";
    // As picture numbers are the hero index plus one, an unchecked 99 would ask for heroS100 and
    // -1 for heroS0.
    EXPECT_FALSE(logContains("heroS100")) << "no picture name is built from a bad index";
    EXPECT_FALSE(logContains("heroS0"));

    // The long name: plain text on one line, cut to fit its cell.
    CellView v6 = view(cellAt(6));
    ASSERT_NE(v6.nameLabel, nullptr);
    EXPECT_EQ(v6.name.find_first_of("\n\t\xff"), std::string::npos) << v6.name;
    // The bad byte is dropped without a gap, while the line break has become a space.
    EXPECT_EQ(v6.name.rfind("Sir Reginald the", 0), 0u) << v6.name;
    EXPECT_EQ(v6.name.substr(v6.name.size() - 3), "...");
    EXPECT_EQ(v6.nameLabel->getLineCount(), 1);
    // The label starts at x 198 in a cell 384 wide. With a margin of 8 that leaves 178 points for
    // the name.
    EXPECT_LE(v6.nameLabel->getContentSize().width, 384 - 198 - 8);

    // The player's row follows the rows received.
    CellView own = view(cellAt(8));
    EXPECT_EQ(own.name, "Mira");
    // With fewer than 20 rows there are no reference rows, so the estimate is the number of rows
    // received.
    EXPECT_EQ(own.place, "8+");
    EXPECT_EQ(own.stage, "Stage 4");
}

TEST_F(Ranking, FailuresCloseTheDialogWithAToast)
{
    // Filled with well-formed rows of 18 bytes until it reaches 2,097,152 bytes, so the reply can
    // be refused only for its size and not for its form.
    std::string big;
    while (big.size() < (2u << 20)) big += "1,a,Somebody,0,10|";
    const struct {
        const char* what;
        std::string body;
    } cases[] = {{"an error page", "<html><body>Service Unavailable</body></html>"},
                 {"an empty body", ""},
                 {"a 2 MiB body", big}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same receiver serves all cases, so its count starts again for each.
        start->closes = 0;
        answer(c.body);
        open();
        ASSERT_TRUE(pumpUntil(answered, 10));
        EXPECT_EQ(start->closes, 1);
        // The failure goes through the same handler as the close button. The sender is what tells
        // the two apart.
        EXPECT_EQ(start->lastSender, dialog) << "closed with the dialog layer as the sender";
        EXPECT_FALSE(dialog->rankingPanel);
        EXPECT_FALSE(dialog->maskMenu);
        EXPECT_EQ(toasts(), std::vector<std::string>{"No ranking now."});
        EXPECT_EQ(dialog->tableMode, -1);
        // A toast lives for two seconds. It has to be gone before the next case, which expects
        // exactly one on the layer.
        advance(2.5);  // the toast goes
        EXPECT_TRUE(toasts().empty());
    }
}

TEST_F(Ranking, NoAnswerTimesOutAndClosesTheDialog)
{
    // The server holds the reply for up to 20 s, longer than the 15 s this test waits, so only the
    // request's own time-out can end the wait in time.
    hang();
    open();
    // The request's time-out is 5 s; the wait is bounded well above it.
    ASSERT_TRUE(pumpUntil(answered, 15)) << "the request never ended";
    EXPECT_EQ(start->closes, 1);
    EXPECT_FALSE(dialog->rankingPanel);
    EXPECT_EQ(toasts(), std::vector<std::string>{"No ranking now."});
}

TEST_F(Ranking, AnAnswerAfterTheDialogClosedChangesNothing)
{
    const struct {
        const char* what;
        std::string body;
    } cases[] = {{"a list", joinRows(fullRows())}, {"an error page", "<html>busy</html>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start->closes = 0;
        answer(c.body, 300);
        open();
        step();
        // Called directly, this counts as one close. A late failure that also ran the handler
        // would make it two.
        start->closeRanking(nullptr);  // closed before the answer
        ASSERT_TRUE(pumpUntil(answered, 10));
        advance(0.5);
        EXPECT_EQ(start->closes, 1) << "only the player's close";
        EXPECT_TRUE(toasts().empty());
        // The late list must not even be stored, or the next opening would show it as the previous
        // one.
        EXPECT_TRUE(dialog->rankRows.empty());
        EXPECT_EQ(dialog->tableMode, -1);
    }
}

// The first request fails late, after the player closed the dialog and
// opened it again: the new dialog waits for its own answer.
TEST_F(Ranking, AFailureOfAnEarlierRequestLeavesTheReopenedDialogOpen)
{
    answer("<html>busy</html>", 300);
    open();
    // The handler records a request and copies its reply under one lock. Once the count is 1, the
    // first request has its error page, and the answer() below can affect only the second.
    ASSERT_TRUE(pumpUntil([this] { return requestCount() == 1; }, 10)) << "the first request never arrived";
    // The longer delay makes the failure arrive first, while the reopened dialog is still waiting
    // for its own list.
    answer(joinRows(fullRows()), 800);
    start->closeRanking(nullptr);
    open();
    // Waits for both requests, as the count of pending items drops to zero only when each has
    // ended.
    ASSERT_TRUE(pumpUntil(answered, 10));
    advance(0.5);
    EXPECT_EQ(start->closes, 1) << "only the player's close";
    EXPECT_TRUE(toasts().empty());
    ASSERT_TRUE(dialog->rankingPanel);
    ASSERT_NE(table(), nullptr);
    // The second reply was used in full: 20 rows plus the player's own, since no row carries the
    // player's name.
    EXPECT_EQ(table()->getCellCount(), 21u);
}

TEST_F(Ranking, ReopeningShowsThePreviousListUntilTheNewAnswer)
{
    data->stage = 1;
    answer(joinRows(fullRows()));
    openAndWait();
    ASSERT_EQ(table()->getCellCount(), 21u);
    answer("1,a,Solo,0,5", 300);
    start->closeRanking(nullptr);
    open();
    // The rows outlive the dialog that loaded them, unlike at the very first opening, where the
    // table starts empty.
    EXPECT_EQ(table()->getCellCount(), 21u) << "the last list while the new one is on its way";
    ASSERT_TRUE(pumpUntil(answered, 10));
    // The new answer replaces the old rows and is not merged with them: one row received and the
    // player's own.
    EXPECT_EQ(table()->getCellCount(), 2u);
    EXPECT_EQ(view(cellAt(0)).name, "Solo");
    EXPECT_EQ(view(cellAt(1)).place, "1+");
}

TEST_F(Ranking, AboutShowsItsLinesAndTheVersionWithoutOverlap)
{
    std::vector<std::string> lines = {
        "Keepfire", "A line long enough to wrap onto a second line inside the box", "C", "D", "E",
        "Version: "};
    data->aboutTexts = ConfigRow(lines);
    dialog->doDialogAbout(start.get(), menuHandler(&StartStandIn::closeAbout));
    ASSERT_TRUE(dialog->aboutPanel);
    kf::Node* panel = dialog->aboutPanel.get();
    EXPECT_TRUE(dialog->dimmer->isVisible());
    EXPECT_EQ(pictureOf(panel), "di16.png");
    EXPECT_EQ(panel->getPosition(), Vec2(400, 240));
    EXPECT_EQ(panel->getZOrder(), 0);
    advance(0.5);

    std::vector<kf::Label*> texts;
    kf::Node* close = nullptr;
    for (auto& c : panel->getChildren()) {
        if (pictureOf(c.get()) == "aboutus.png") {
            EXPECT_EQ(c->getPosition(), Vec2(160, 382));
        }
        if (auto* l = dynamic_cast<kf::Label*>(c.get())) texts.push_back(l);
        if (auto* m = dynamic_cast<kf::Menu*>(c.get()); m && !m->getChildren().empty())
            close = m->getChildren()[0].get();
    }
    ASSERT_EQ(texts.size(), 6u);
    // The last text is a prefix to which the platform's version name is appended.
    EXPECT_EQ(texts[5]->getString(), "Version: 2.3.4");
    EXPECT_EQ(texts[0]->getPosition(), Vec2(26, 330));
    EXPECT_EQ(texts[1]->getPosition(), Vec2(26, 308));
    ASSERT_EQ(texts[1]->getLineCount(), 2);
    // Lines are 22 points apart. The second text starts at 308 and takes two lines, so the third
    // starts at 308 - 44 = 264, and the sixth three lines further down, at 198.
    EXPECT_EQ(texts[2]->getPosition(), Vec2(26, 264)) << "moved down by the wrapped line";
    EXPECT_EQ(texts[5]->getPosition(), Vec2(26, 198));
    // Each text must start at least 22 points lower for every line of the one above it. The 0.01
    // allows for rounding.
    for (size_t i = 0; i + 1 < texts.size(); ++i)
        EXPECT_LE(texts[i + 1]->getPosition().y,
                  texts[i]->getPosition().y - 22 * texts[i]->getLineCount() + 0.01f);

    ASSERT_NE(close, nullptr);
    kf::Size ps = panel->getContentSize();
    // The button keeps its distance from the top right corner, 33 in and 27 down, so the check
    // follows the size of the background picture.
    EXPECT_EQ(close->getPosition(), Vec2(ps.width - 33, ps.height - 27));
    tap(panel->convertToWorldSpace(close->getPosition()));
    EXPECT_EQ(start->closes, 1);
    EXPECT_FALSE(dialog->aboutPanel);
}

}  // namespace
