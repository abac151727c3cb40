// What a completed hold does. With adult-gate = hold (the default) it acts at
// once. With hold+task it first shows a small task that needs reading, "Tap
// the numbers two, one, three" (the order drawn each time, never counting up,
// so it cannot be learnt by heart), with the numbers at random places: done
// right, the hold's action follows; a wrong tap, a tap beside the numbers or
// ten seconds without a tap close the task and nothing happens. The task says
// nothing aloud (a right tap clicks and turns its number green). It lies over
// the whole menu, so nothing under it can be touched while it waits. Its random
// numbers come from the game's generator, drawn only when a task is shown.
#include <algorithm>
#include <cmath>
#include <utility>

#include "menu/adult_gate.hpp"

namespace lp {

namespace {

constexpr double kTaskTimeoutMs = 10000;  // without a tap, the task closes
// TRANSLATORS: the numbers as the task says them (the numbers shown stay digits)
const char* kWords[] = {N_("one"), N_("two"), N_("three")};

// The orders asked: every order of 1, 2, 3 but counting up, which a child
// could tap without reading.
constexpr std::array<std::array<int, 3>, 5> kOrders = {{{1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}};

// Where the numbers may stand, in the task's own space: one per cell of a
// 4 x 2 grid below the words, anywhere within its cell (so two never touch).
constexpr int kColumns = 4, kRows = 2;
constexpr double kLeft = -330, kTop = -70, kCellW = 165, kCellH = 145;
constexpr double kButton = 100;  // the number buttons' size (content: AdultTask)

int pick(double random, int n) { return std::min(n - 1, static_cast<int>(std::floor(random * n))); }

}  // namespace

void AdultGate::pass(std::function<void()> action) {
    if (g_.settings.taskGate)
        openTask(std::move(action));
    else
        action();
}

// A hold that completes while a task waits (two buttons held at once) asks nothing more.
void AdultGate::openTask(std::function<void()> action) {
    if (task_) return;
    ClipPtr task = g_.env.create("AdultTask");
    if (!task) {
        if (g_.platform.log) g_.platform.log->once("task-class", "the AdultTask class is missing from the content: nothing opens");
        return;
    }
    // The random numbers, always ten and in this order: the order asked, then
    // each number's cell and its place in the cell.
    taskOrder_ = kOrders[pick(g_.random(), static_cast<int>(kOrders.size()))];
    std::array<int, kColumns * kRows> cells{};
    for (int i = 0; i < kColumns * kRows; ++i) cells[i] = i;
    for (int n = 1; n <= 3; ++n) {
        const int k = n - 1 + pick(g_.random(), kColumns * kRows - (n - 1));
        std::swap(cells[n - 1], cells[k]);
        const int col = cells[n - 1] % kColumns, row = cells[n - 1] / kColumns;
        const double x = kLeft + col * kCellW + kButton / 2 + g_.random() * (kCellW - kButton);
        const double y = kTop + row * kCellH + kButton / 2 + g_.random() * (kCellH - kButton);
        if (ClipPtr b = task->find("taskNumber" + std::to_string(n))) {
            b->setX(std::round(x));
            b->setY(std::round(y));
            b->gotoAndStop(1);
        }
    }
    if (ClipPtr words = task->find("taskText"))
        // TRANSLATORS: the grown-ups' task; each %s is a number in words, in the order to tap
        words->setText(fillIn(g_.env.tr("Tap the numbers %s, %s, %s"),
                              {g_.env.tr(kWords[taskOrder_[0] - 1]), g_.env.tr(kWords[taskOrder_[1] - 1]),
                               g_.env.tr(kWords[taskOrder_[2] - 1])}));
    task->setX(g_.env.stageWidth() / 2);
    task->setY(g_.env.stageHeight() / 2);
    task->on("touchTap", "adultTaskTap", [this](Event& e) { taskTap(e); });
    g_.env.root()->addChild(task);
    task_ = task;
    action_ = std::move(action);
    taskDone_ = 0;
    armTaskTimeout();
}

// Every tap on the task lands here: on a number or beside the numbers.
void AdultGate::taskTap(Event& e) {
    if (!task_) return;
    int number = 0;
    for (Clip* c = e.target.get(); c && c != task_.get(); c = c->parent())
        for (int n = 1; n <= 3; ++n)
            if (c->name() == "taskNumber" + std::to_string(n)) number = n;
    if (number == 0 || number != taskOrder_[taskDone_]) {
        close();
        return;
    }
    g_.play(g_.sounds.field("buttonSound"));
    if (ClipPtr b = task_->find("taskNumber" + std::to_string(number))) b->gotoAndStop(2);
    if (++taskDone_ < 3) {
        armTaskTimeout();
        return;
    }
    const std::function<void()> action = std::move(action_);
    close();
    action();
}

void AdultGate::close() {
    ++taskRound_;
    if (task_ && task_->parent()) task_->parent()->removeChild(task_);
    task_.reset();
    action_ = nullptr;
}

// Ten seconds from the task's opening or its last right tap.
void AdultGate::armTaskTimeout() {
    const uint64_t round = ++taskRound_;
    g_.env.delay(kTaskTimeoutMs, "adultTaskTimeout", [this, round] {
        if (round == taskRound_ && task_) close();
    });
}

}  // namespace lp
