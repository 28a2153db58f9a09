// The object list's tree order, removal with subtrees and moving between parents, with plain objects.
#include "skin/ObjectList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A test object that registers itself when built and, if given a log, records its own id with
// every event code it receives; onRemoved lets a test run code from inside the removal event.
// IsWindowObject reports a window only when the registered id is negative.
struct Node : UiObject {
    explicit Node(bool window, std::vector<std::pair<UiObjectId, int>>* log = nullptr) : log_(log) {
        id = Register(window);
    }
    std::intptr_t EventMethod(int code, std::intptr_t, std::intptr_t) override {
        if (log_) log_->push_back({id, code});
        if (onRemoved && code == UiEvent::kRemoved) onRemoved();
        return 0;
    }
    bool IsWindowObject() const override { return id < 0; }
    UiObjectId id = 0;
    std::function<void()> onRemoved;
    std::vector<std::pair<UiObjectId, int>>* log_;
};

// Clearing the global list before and after each test keeps entries from one test out of the next.
// nodes owns every Node, and unique_ptr keeps each Node at a fixed address as the vector grows, so
// the references that Window and Control return stay valid for the whole test.
class ObjectListTest : public ::testing::Test {
protected:
    void SetUp() override { Objects().ClearForTests(); }
    void TearDown() override { Objects().ClearForTests(); }

    Node& Window() {
        nodes.push_back(std::make_unique<Node>(true, &log));
        Objects().InsertWindow(nodes.back()->id);
        return *nodes.back();
    }
    // The control gets a level one deeper than its parent and records the parent's id before
    // InsertControl. The insertion result is checked in every test that builds a tree this way.
    Node& Control(Node& parent) {
        nodes.push_back(std::make_unique<Node>(false, &log));
        Node& n = *nodes.back();
        n.ui.level = parent.ui.level + 1;
        n.ui.parent = parent.id;
        EXPECT_TRUE(Objects().InsertControl(n.id, parent.id));
        return n;
    }
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::pair<UiObjectId, int>> log;
};

TEST_F(ObjectListTest, GroupsKeepDescendantsBeforeAncestorsAndNewestFirst) {
    Node& w1 = Window();
    Node& a = Control(w1);
    Node& b = Control(w1);        // newer sibling of a: before it
    Node& a1 = Control(a);        // a's child: directly before a
    Node& a2 = Control(a);        // a's newer child: before a1
    Node& w2 = Window();          // the newest window's group comes first
    Node& c = Control(w2);
    // w2's group (c, w2) comes before w1's group. Within w1, the newest child b comes first, then
    // a's subtree with a2 before a1 before a, and the window comes last.
    EXPECT_EQ(Objects().Entries(), (std::vector<UiObjectId>{c.id, w2.id, b.id, a2.id, a1.id, a.id, w1.id}));
    // SubtreeStart gives the position of the first-listed descendant: a2 for a, and b for the
    // whole w1 group.
    EXPECT_EQ(Objects().SubtreeStart(Objects().Find(a.id)), Objects().Find(a2.id));
    EXPECT_EQ(Objects().SubtreeStart(Objects().Find(w1.id)), Objects().Find(b.id));
    // An unknown id such as 0 gives position 0, so any position that Find does find is nonzero.
    EXPECT_EQ(Objects().Find(0), 0);
    EXPECT_FALSE(Objects().InsertControl(12345678, 87654321)) << "no such parent";
}

TEST_F(ObjectListTest, RemovingSendsEventTwoToTheSubtreeInListOrderThenRemovesIt) {
    Node& w = Window();
    Node& a = Control(w);
    Node& a1 = Control(a);
    Node& b = Control(w);
    log.clear();
    // Removing a also takes its child a1, so the count is 2 and only b and w remain. The child
    // hears kRemoved before its parent, in list order.
    EXPECT_EQ(Objects().Remove(Objects().Find(a.id)), 2);
    EXPECT_EQ(log, (std::vector<std::pair<UiObjectId, int>>{{a1.id, UiEvent::kRemoved}, {a.id, UiEvent::kRemoved}}));
    EXPECT_EQ(Objects().Entries(), (std::vector<UiObjectId>{b.id, w.id}));
}

TEST_F(ObjectListTest, AHandlerThatRemovesEntriesItselfDoesNotDerailTheRemoval) {
    // A menu removes its pop-up window's group while it is being removed with its host window.
    Node& popup = Window();
    Node& item = Control(popup);
    Node& w = Window();
    Node& menu = Control(w);
    Node& other = Control(w);
    // The handler removes the pop-up window's group (popup and item) partway through w's removal.
    // The returned 3 counts only w, menu and other, and the list still ends up empty.
    menu.onRemoved = [&] { Objects().Remove(Objects().Find(popup.id)); };
    EXPECT_EQ(Objects().Remove(Objects().Find(w.id)), 3);
    EXPECT_TRUE(Objects().Entries().empty());
    (void)item;
    (void)other;
}

TEST_F(ObjectListTest, MovingUnderAnotherParentTakesTheSubtreeAlongAndShiftsLevels) {
    Node& w = Window();
    Node& box = Control(w);
    Node& a = Control(w);
    Node& a1 = Control(a);
    // Moving a under box raises a's level from 1 to 2 and a1's from 2 to 3, and a's subtree lands
    // directly before box.
    ASSERT_TRUE(Objects().MoveUnder(a.id, box.id));
    EXPECT_EQ(a.ui.level, 2);
    EXPECT_EQ(a1.ui.level, 3);
    EXPECT_EQ(Objects().Entries(), (std::vector<UiObjectId>{a1.id, a.id, box.id, w.id}));
    // a1 lies inside a's subtree, and box is its ancestor now, so moving box under a1 would make a
    // cycle and is refused.
    EXPECT_FALSE(Objects().MoveUnder(box.id, a1.id)) << "a parent cannot go into its own subtree";
}

TEST_F(ObjectListTest, EventsToUnknownOrWindowIdsAreDropped) {
    Node& w = Window();
    // Id 0, a window id and an unregistered id all give 0, and no Node logs anything.
    EXPECT_EQ(SendUiEvent(0, UiEvent::kCreated), 0);
    EXPECT_EQ(SendUiEvent(w.id, UiEvent::kCreated), 0);
    EXPECT_EQ(SendUiEvent(99999999, UiEvent::kCreated), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(ObjectListTest, VisibilityAndDisablingAreInherited) {
    Node& w = Window();
    Node& box = Control(w);
    Node& child = Control(box);
    box.ui.visible = child.ui.visible = true;
    // The child counts as shown only while its parent box is visible too. Disabling box makes the
    // child disabled even though the child's own flag never changes.
    EXPECT_TRUE(IsShownObject(child.id));
    box.ui.visible = false;
    EXPECT_FALSE(IsShownObject(child.id));
    EXPECT_FALSE(IsDisabledObject(child.id));
    box.ui.disabled = true;
    EXPECT_TRUE(IsDisabledObject(child.id));
}

TEST(PackedPoint, NegativeCoordinatesSurviveTheSixteenBits) {
    // The cases include both ends of the signed 16-bit range, so each coordinate must keep its
    // sign through packing into one int32.
    const struct { int x, y; } cases[] = {{0, 0}, {5, 7}, {-1, -1}, {-300, 20}, {32767, -32768}};
    for (auto c : cases) {
        const std::int32_t packed = PackPoint(c.x, c.y);
        EXPECT_EQ(PointX(packed), c.x);
        EXPECT_EQ(PointY(packed), c.y);
    }
}

}  // namespace
