// The question frame's text keeps clear of the frame's border: drawn with the
// asset set and the shipped texts, no text pixel lies on the frame's border
// (the outer 8 points of the panel), and the text stays where the dialog
// places it (left edge at x 10, a one-line text centred on y 110).
#include <gtest/gtest.h>

#include <string>

#include "tests/game/dialogs/BattleDialogFixture.h"
#include "tests/support/FrameCapture.h"

namespace {

// No text pixel this close to the panel's edge: the frame picture's border.
constexpr float kEdge = 8;

class QuestionText : public BattleDialogTest {
protected:
    // Where the question's text draws, in the panel's own points: the pixels
    // that change when the text is hidden.
    kf::Rect textBox(kf::Node* panel)
    {
        advance(0.5);  // popped in
        kf::Node* text = panel->getChildByTag(0);
        EXPECT_NE(text, nullptr);
        if (!text) return {};
        text->setVisible(true);
        kf::test::Frame shown = frames_.capture();
        text->setVisible(false);
        kf::test::Frame hidden = frames_.capture();
        text->setVisible(true);
        kf::Rect box = kf::test::changedBox(shown, hidden);
        const kf::Vec2 origin = panel->convertToWorldSpace({0, 0});
        box.origin = box.origin - origin;
        return box;
    }

    static void expectInside(const kf::Rect& box, kf::Size panel)
    {
        ASSERT_GT(box.size.width, 0) << "the text draws";
        EXPECT_GE(box.minX(), kEdge);
        EXPECT_LE(box.maxX(), panel.width - kEdge);
        EXPECT_GE(box.minY(), kEdge);
        EXPECT_LE(box.maxY(), panel.height - kEdge);
        // The left edge where the dialog puts it (a glyph's side bearing
        // may start a point or two in).
        EXPECT_NEAR(box.minX(), 10, 3);
    }

    kf::test::FrameCapture frames_;
};

TEST_F(QuestionText, QuestionsKeepTheirTextInsideTheFrame)
{
    startBattle(5);
    pauseBattle();
    const std::string texts[] = {
        "Open ten treasure chests? One of them holds a hero card.",  // two lines
        data->messages[4],                                           // the shop's question
        "Spin?",                                                     // one line
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        dialog->doDialogWarn(t, nullptr, nullptr, nullptr);
        kf::Node* panel = dialog->warnPanel.get();
        ASSERT_NE(panel, nullptr);
        const kf::Rect box = textBox(panel);
        expectInside(box, panel->getContentSize());
        if (t == "Spin?") {
            EXPECT_NEAR(box.midY(), 110, 4) << "a line that fits stays centred on y 110";
        }
        panel->removeFromParent();
    }
}

TEST_F(QuestionText, HeroPromptKeepsItsTextInsideTheFrameAlsoWhenItRefuses)
{
    struct Case {
        int retries;  // price 2^retries
        bool refuse;
    };
    for (const Case c : {Case{0, false}, Case{10, false}, Case{1, true}}) {
        SCOPED_TRACE("retries " + std::to_string(c.retries) + (c.refuse ? ", refused" : ""));
        startBattle(5);
        game->qteRetryCount = c.retries;
        data->crystals = 0;
        pauseBattle();
        dialog->doDialogQTE(game);
        kf::Node* panel = dialog->qtePanel.get();
        ASSERT_NE(panel, nullptr);
        if (c.refuse) {
            dialog->OKQte(nullptr);
            ASSERT_EQ(text(panel->getChildByTag(0)), data->messages[2]);
        }
        expectInside(textBox(panel), panel->getContentSize());
        endScene();
    }
}

}  // namespace
