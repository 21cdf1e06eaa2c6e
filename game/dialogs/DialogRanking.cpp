// The ranking and the About box of the Start menu.
//
// Ranking: doDialogRanking (mask, panel, empty list, spinner, request) ->
// onGetRankHttpRequestCompleted (rows parsed, the player looked for, the
// list reloaded) or onGetRankHttpRequestError (closed through the caller's
// handler, a toast). The list's cells are built by tableCellAtIndex: the top
// rows as received, then, when the player is not among them, the player's
// own row with a rank estimate from the reference rows.
//
// The answer comes from the network: only what was received is read (fewer
// rows give fewer cells, short rows show what they have), numbers that are
// not numbers show nothing, and names are plain text cut to fit their cell.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/core/Log.h"
#include "engine/render/Label.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/TableView.h"
#include "game/app/ScaleMenuItem.h"
#include "game/dialogs/DialogLayer.h"
#include "game/net/httpHelper.h"
#include "game/state/Data.h"

using namespace kf;

namespace {
using RankRow = std::vector<std::string>;

// The answer: rows 0 to 19 are the top 20, rows 20 to 24 reference rows
// below them; fields 0 rank text, 1 unused, 2 nickname, 3 hero index,
// 4 stage.
constexpr size_t kRankRows = 25;
constexpr size_t kTopRows = 20;
constexpr size_t kRankFields = 5;
constexpr size_t kRankField = 0;
constexpr size_t kNameField = 2;
constexpr size_t kHeroField = 3;
constexpr size_t kStageField = 4;

// Tags in the ranking panel.
constexpr int kSpinnerTag = 0;
constexpr int kTableTag = 1;

constexpr float kRankTimeoutSeconds = 5;
// Room for the texts of a row: the name and stage start at x 198 of the
// 384-point cell; the place mark sits left of the hero box.
constexpr float kNameWidth = 168;
constexpr float kRankWidth = 90;
// A name longer than this many characters is cut before it is measured.
constexpr size_t kNameMaxChars = 40;

const std::string kEmpty;

const std::string& field(const RankRow& row, size_t i)
{
    return i < row.size() ? row[i] : kEmpty;
}

// An integer written in decimal (an optional sign, digits, blanks around);
// false for anything else, or beyond int.
bool parseNumber(const std::string& text, int& out)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    size_t e = text.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    std::string t = text.substr(b, e - b + 1);
    size_t digits = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (digits == t.size() || t.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    errno = 0;
    long v = std::strtol(t.c_str(), nullptr, 10);
    if (errno != 0 || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(v);
    return true;
}

// Up to 25 rows of up to five fields. Blanks around the body and empty rows
// at its end are dropped; the rest is kept as received.
std::vector<RankRow> parseRankRows(const std::string& body)
{
    std::vector<RankRow> rows;
    size_t b = body.find_first_not_of(" \t\r\n");
    size_t e = body.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return rows;
    const std::string text = body.substr(b, e - b + 1);
    size_t start = 0;
    while (rows.size() < kRankRows && start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        RankRow row;
        size_t f = start;
        while (row.size() < kRankFields) {
            size_t comma = text.find(',', f);
            if (comma == std::string::npos || comma > bar) comma = bar;
            row.push_back(text.substr(f, comma - f));
            if (comma == bar) break;
            f = comma + 1;
        }
        rows.push_back(std::move(row));
        start = bar + 1;
    }
    while (!rows.empty() && rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

// The text as valid UTF-8 without control characters (each becomes a
// blank), at most maxChars characters long.
std::vector<std::string> plainCharacters(const std::string& text, size_t maxChars)
{
    std::vector<std::string> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n && out.size() < maxChars;) {
        unsigned c = s[i];
        size_t len = c < 0x80                 ? 1
                     : c >= 0xC2 && c <= 0xDF ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
        if (ok && len == 3) ok = !(c == 0xE0 && s[i + 1] < 0xA0) && !(c == 0xED && s[i + 1] > 0x9F);
        if (ok && len == 4) ok = !(c == 0xF0 && s[i + 1] < 0x90) && !(c == 0xF4 && s[i + 1] > 0x8F);
        if (!ok) {
            ++i;  // a stray byte is dropped
            continue;
        }
        bool control = c < 0x20 || c == 0x7F || (c == 0xC2 && s[i + 1] < 0xA0);
        out.push_back(control ? std::string(" ") : text.substr(i, len));
        i += len;
    }
    return out;
}

// Sets the label's text, cut at a character boundary (with "..." after a
// name) so that it is at most maxWidth wide.
template <class L>
void setFitted(L& label, const std::vector<std::string>& chars, float maxWidth, const std::string& tail)
{
    std::string whole;
    for (const auto& c : chars) whole += c;
    label.setString(whole);
    size_t keep = chars.size();
    while (keep > 0 && label.getContentSize().width > maxWidth) {
        --keep;
        std::string cut;
        for (size_t k = 0; k < keep; ++k) cut += chars[k];
        label.setString(cut + tail);
    }
}

// The configured stage format ("... %d ...") with its one number; nothing
// else in the text is taken as a conversion.
std::string stageText(const std::string& format, int stage)
{
    std::string out = format;
    size_t at = out.find("%d");
    if (at != std::string::npos) out.replace(at, 2, std::to_string(stage));
    return out;
}

// Where the player would stand below the top rows: at the first reference
// row whose stage the player's stage reaches, just below the row above it.
// With no reference rows the estimate follows the top rows received.
std::string rankEstimate(const std::vector<RankRow>& rows, int stage)
{
    const size_t top = std::min(rows.size(), kTopRows);
    for (size_t k = kTopRows; k < rows.size(); ++k) {
        int s = 0;
        if (!parseNumber(field(rows[k], kStageField), s) || s > stage) continue;
        if (k == kTopRows) return "20+";
        return field(rows[k - 1], kRankField) + "+";
    }
    if (rows.size() > kTopRows) return field(rows.back(), kRankField) + "+";
    return std::to_string(top) + "+";
}

// The hero's portrait in its box, for an index inside the hero table only.
void addHeroPortrait(Node* box, int hero)
{
    int heroes = static_cast<int>(Data::getInstance()->heroTable.size());
    if (hero < 0 || hero >= heroes) return;
    Ref<Sprite> portrait = Sprite::create("heroS" + std::to_string(hero + 1) + ".png");
    portrait->setPosition(35, 35);
    box->addChild(portrait);
}
}  // namespace

void DialogLayer::doDialogRanking(Object* receiver, MenuHandler closeHandler)
{
    rankReceiver = receiver;
    rankHandler = closeHandler;
    getMask(9);

    Ref<Scale9Sprite> panel = Scale9Sprite::create("di9.png");
    panel->setPreferredSize({384, 460});
    panel->setPosition(winSize.width / 2, winSize.height / 2 - 8);
    addChild(panel, 10);
    rankingPanel = panel.get();
    popIn(panel);
    const Size ps = panel->getContentSize();

    Data* data = Data::getInstance();
    Ref<Label> title = Label::create(data->dialogTexts[7], "Marker Felt", 24);
    title->setColor(kDialogTextColor);
    title->setPosition(ps.width / 2, ps.height - 25);
    panel->addChild(title, 1);

    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    // Above the touch mask, which claims every other touch.
    menu->setTouchPriority(kDialogButtonPriority);
    if (Ref<ScaleMenuItem> close =
            ScaleMenuItem::create(Sprite::create("guanbi.png"), menuCallback(receiver, closeHandler))) {
        close->setPosition(ps.width - 20, ps.height - 20);
        menu->addChild(close);
    }
    panel->addChild(menu, 1);

    // Shows the previous list (or nothing) until the answer arrives.
    Ref<TableView> table = TableView::create(this, {384, 378});
    table->setDelegate(this);
    table->setDirection(TableView::Direction::Vertical);
    table->setVerticalFillOrder(TableView::FillOrder::TopDown);
    table->setTouchPriority(kDialogButtonPriority);
    table->setPosition(0, 22);
    panel->addChild(table, 1, kTableTag);

    Ref<Sprite> spinner = Sprite::create("loading.png");
    spinner->setPosition(ps.width / 2, ps.height / 2);
    spinner->runAction(RepeatForever::create(RotateBy::create(0.5f, 360)));
    panel->addChild(spinner, 1, kSpinnerTag);

    // The answer belongs to this panel: one that arrives after it closed,
    // even while a ranking opened since is waiting for its own, is dropped.
    auto forThisPanel = [self = WeakRef<DialogLayer>(this), asked = WeakRef<Node>(panel.get())](
                            void (DialogLayer::*handler)(const std::string&)) {
        return HttpCallback::fromFunction([self, asked, handler](const std::string& text) {
            DialogLayer* layer = self.get();
            if (layer && asked && layer->rankingPanel.get() == asked.get()) (layer->*handler)(text);
        });
    };
    data->HttpGet(httpHelper::serviceUrl("rank.ashx"), "", static_cast<int>(kRankTimeoutSeconds),
                  forThisPanel(&DialogLayer::onGetRankHttpRequestCompleted),
                  forThisPanel(&DialogLayer::onGetRankHttpRequestError));
}

void DialogLayer::onGetRankHttpRequestCompleted(const std::string& body)
{
    Node* panel = rankingPanel.get();
    if (!panel) return;
    // An error page is not a list: handled like a failed request.
    if (body.find('|') == std::string::npos && body.find(',') == std::string::npos) {
        onGetRankHttpRequestError("the answer holds no ranking rows");
        return;
    }
    if (Node* spinner = panel->getChildByTag(kSpinnerTag)) spinner->removeFromParent(true);

    rankRows = parseRankRows(body);
    Data* data = Data::getInstance();
    const std::string nickName = data->getUserNickName();
    const size_t top = std::min(rankRows.size(), kTopRows);
    bool found = false;
    for (size_t r = 0; r < top && !found; ++r) {
        int stage = 0;
        found = field(rankRows[r], kNameField) == nickName &&
                parseNumber(field(rankRows[r], kStageField), stage) && stage == data->stage;
    }
    rankCount = static_cast<int>(top) + (found ? 0 : 1);
    tableMode = 0;
    if (auto* table = dynamic_cast<TableView*>(panel->getChildByTag(kTableTag))) table->reloadData();
}

void DialogLayer::onGetRankHttpRequestError(const std::string& error)
{
    if (!rankingPanel) return;
    kf::log("ranking request failed: %s", error.c_str());
    // Closes the dialog as its close button would.
    if (MenuCallback close = menuCallback(rankReceiver.get(), rankHandler)) close(this);
    doDialogWarnS(Data::getInstance()->dialogTexts[8]);
}

Ref<TableViewCell> DialogLayer::tableCellAtIndex(TableView* table, unsigned idx)
{
    Ref<TableViewCell> cell = table ? table->dequeueCell() : nullptr;
    if (!cell) cell = TableViewCell::create();
    cell->removeAllChildren();
    cell->setIdx(idx);
    if (tableMode != 0) return cell;

    // Cells 0 to top - 1 are the top rows; the one after them the player's.
    const size_t top = std::min(rankRows.size(), kTopRows);
    if (idx > top) return cell;
    const bool own = idx == top;
    const RankRow empty;
    const RankRow& row = own ? empty : rankRows[idx];
    Data* data = Data::getInstance();

    if (!own && idx < 3) {
        static const Vec2 medalAt[3] = {{70, 46}, {64, 36}, {58, 36}};
        Ref<Sprite> medal = Sprite::create("rank" + std::to_string(idx + 1) + ".png");
        medal->setPosition(medalAt[idx]);
        cell->addChild(medal);
    } else {
        Ref<LabelBMFont> place = LabelBMFont::create("", "num4.fnt");
        const std::string text = own ? rankEstimate(rankRows, data->stage) : field(row, kRankField);
        setFitted(*place, plainCharacters(text, kNameMaxChars), kRankWidth, "");
        place->setPosition(64, 36);
        cell->addChild(place);
    }

    Ref<Sprite> box = Sprite::create("box.png");
    box->setPosition(152, 36);
    cell->addChild(box);
    int hero = -1;
    if (own)
        hero = data->equipped.size() > 4 ? data->equipped[4] : -1;
    else if (!parseNumber(field(row, kHeroField), hero))
        hero = -1;
    addHeroPortrait(box, hero);

    Ref<Label> name = Label::create("", "Marker Felt", 16);
    name->setColor({0, 0, 0});
    name->setAnchorPoint({0, 0.5f});
    name->setPosition(198, 50);
    setFitted(*name, plainCharacters(own ? data->getUserNickName() : field(row, kNameField), kNameMaxChars),
              kNameWidth, "...");
    cell->addChild(name);

    int stage = data->stage;
    if (own || parseNumber(field(row, kStageField), stage)) {
        Ref<Label> stageLabel = Label::create(stageText(data->dialogTexts[9], stage), "Marker Felt", 14);
        stageLabel->setColor(kDialogTextColor);
        stageLabel->setAnchorPoint({0, 0.5f});
        stageLabel->setPosition(198, 28);
        cell->addChild(stageLabel);
    }

    Ref<Sprite> separator = Sprite::create("fengexian2.png");
    separator->setPosition(192, 0);
    cell->addChild(separator);
    return cell;
}

void DialogLayer::doDialogAbout(Object* receiver, MenuHandler closeHandler)
{
    dimmer->setVisible(true);
    Ref<Sprite> panel = Sprite::create("di16.png");
    panel->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(panel, 0);
    aboutPanel = panel.get();
    popIn(panel);
    const Size ps = panel->getContentSize();

    Ref<Sprite> title = Sprite::create("aboutus.png");
    title->setPosition(160, 382);
    panel->addChild(title, 1);

    // One line every 22 points from 330 down; a text that wraps pushes the
    // lines after it down by its extra lines, so no two overlap.
    Data* data = Data::getInstance();
    float top = 330;
    for (int i = 0; i < 6; ++i) {
        std::string text = data->aboutTexts[static_cast<size_t>(i)];
        if (i == 5) text += data->getUserVerName();
        Ref<Label> line = Label::create(text, "Marker Felt", 18, {265, 0}, TextHAlignment::Left);
        line->setColor(kDialogTextColor);
        line->setAnchorPoint({0, 1});
        line->setPosition(26, top);
        panel->addChild(line, 1);
        top -= 22 * static_cast<float>(std::max(line->getLineCount(), 1));
    }

    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    if (Ref<ScaleMenuItem> close =
            ScaleMenuItem::create(Sprite::create("btnClose.png"), menuCallback(receiver, closeHandler))) {
        close->setPosition(ps.width - 33, ps.height - 27);
        menu->addChild(close);
    }
    panel->addChild(menu, 1);
}
