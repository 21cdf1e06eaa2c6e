/*
 * Runs member-function timers and per-frame update() calls for nodes. Each scheduled node has one
 * Target entry holding its timers, its update flag and its pause flag; the scheduling calls edit
 * these entries, and update(Ticks) walks them twice, first for update(), then for timers through
 * runTimers. While walking_ is above zero nothing is erased: removals leave removed and dirty
 * marks, additions leave fresh marks, and flush settles both once the count is back at zero. Frame
 * time gathers in pending until it reaches nextDue, so adding a timer or changing an interval has
 * to go through catchUp first.
 */
#include "engine/scene/Scheduler.h"

#include <algorithm>
#include <limits>

namespace kf {

namespace {
// Starting value for the minimum in runTimers. A target left with no live timer keeps it, so its
// timers are not looked at again until catchUp resets nextDue.
constexpr Ticks kNever = std::numeric_limits<Ticks>::max();
}

Scheduler::~Scheduler() = default;

Scheduler::Target* Scheduler::findOrAdd(Node* node, bool paused)
{
    if (Target* t = find(node)) return t;
    return targets_.add(node, paused);
}

// Skips entries marked removed, so a function unscheduled during a walk can be scheduled again at
// once and gets a new entry beside the dying one.
Scheduler::Timer* Scheduler::findTimer(Target* t, TimerFn fn) const
{
    if (!t) return nullptr;
    for (Timer& tm : t->timers)
        if (!tm.removed && tm.fn == fn) return &tm;
    return nullptr;
}

// With elapsed 2 and pending 6, a timer goes to elapsed 8 and pending to 0. The zero nextDue makes
// the next unpaused walk look at the timers whatever was worked out before.
void Scheduler::catchUp(Target* t)
{
    // Timers scheduled during this walk did not live through the pending time.
    if (t->pending > 0)
        for (Timer& tm : t->timers)
            if (!tm.removed && !tm.fresh) tm.elapsed += t->pending;
    t->pending = 0;
    t->nextDue = 0;
}

void Scheduler::schedule(Node* target, TimerFn fn, float interval, unsigned repeat, float delay, bool paused,
                         TimerThunk thunk)
{
    if (!target || !fn) return;
    Target* t = findOrAdd(target, paused);
    catchUp(t);
    Ticks iv = toTicks(interval);
    // Elapsed time, delay and remaining repeats stay as they are. A timer at elapsed 6 whose
    // interval drops from 10 to 5 is therefore already due at the next walk.
    if (Timer* tm = findTimer(t, fn)) {
        tm->interval = iv;
        return;
    }
    Ticks dl = toTicks(delay);
    // The initialisers follow the field order of Timer. A delay of 0 leaves pendingDelay false, so
    // the first fire waits for the interval instead.
    Timer tm{fn, thunk, iv, dl, 0, repeat, dl > 0, false, walking_ > 0};
    if (tm.fresh) fresh_ = true;
    t->timers.push_back(tm);
}

void Scheduler::unschedule(Node* target, TimerFn fn)
{
    Target* t = find(target);
    Timer* tm = findTimer(t, fn);
    if (!tm) return;
    tm->removed = true;
    t->dirty = true;
    dirty_ = true;
}

bool Scheduler::isScheduled(const Node* target, TimerFn fn) const
{
    return findTimer(find(target), fn) != nullptr;
}

size_t Scheduler::timerCount(const Node* target) const
{
    Target* t = find(target);
    if (!t) return 0;
    return static_cast<size_t>(
        std::count_if(t->timers.begin(), t->timers.end(), [](const Timer& tm) { return !tm.removed; }));
}

void Scheduler::scheduleUpdate(Node* target, bool paused)
{
    if (!target) return;
    Target* t = findOrAdd(target, paused);
    if (t->update) return;
    t->update = true;
    ++updateTargets_;
    // Without the mark, a node scheduled earlier in this frame would already be updated by the
    // walk that follows.
    if (walking_) {
        t->updateFresh = true;
        fresh_ = true;
    }
}

void Scheduler::unscheduleUpdate(Node* target)
{
    Target* t = find(target);
    if (!t || !t->update) return;
    t->update = false;
    --updateTargets_;
    t->dirty = true;
    dirty_ = true;
}

bool Scheduler::isUpdateScheduled(const Node* target) const
{
    Target* t = find(target);
    return t && t->update;
}

void Scheduler::unscheduleAllForTarget(Node* target)
{
    // The table forgets the node at once, but the entry stays in the walk order until flush
    // recycles it. The count must drop here, because flush does not touch updateTargets_.
    Target* t = targets_.detach(target);
    if (!t) return;
    if (t->update) --updateTargets_;
    t->update = false;
    dirty_ = true;
}

void Scheduler::unscheduleAll()
{
    for (Target* t : targets_.order()) t->update = false;
    targets_.detachAll();
    updateTargets_ = 0;
    dirty_ = true;
}

void Scheduler::pauseTarget(Node* target)
{
    targets_.setPaused(target, true);
}

void Scheduler::resumeTarget(Node* target)
{
    // Does nothing for a node without an entry; such a node gets its pause state from the `paused`
    // argument when it is first scheduled.
    targets_.setPaused(target, false);
}

bool Scheduler::isTargetPaused(const Node* target) const
{
    return targets_.isPaused(target);
}

void Scheduler::update(Ticks dt)
{
    if (dt < 0) dt = 0;
    const float seconds = static_cast<float>(ticksToSeconds(dt));
    // Inside a beginFrame bracket this returns at once, and the marks wait for endFrame.
    flush();
    ++walking_;
    // Targets added during the walk sit past `n` and wait for the next frame.
    const std::vector<Target*>& order = targets_.order();
    const size_t n = order.size();
    // Indexing stays valid when a callback adds a target and the vector moves. The count check
    // ends the pass early once the last update() is unscheduled.
    for (size_t i = 0; i < n && updateTargets_ > 0; ++i) {
        Target* t = order[i];
        if (t->removed || t->paused || !t->update || t->updateFresh) continue;
        Ref<Node> keep(t->node);
        t->node->update(seconds);
    }
    for (size_t i = 0; i < n; ++i) {
        if (i + 16 < n) __builtin_prefetch(order[i + 16]);
        if (i + 8 < n) {
            // A target whose timers fire this frame: fetch them and its node.
            const Target* ahead = order[i + 8];
            if (ahead->pending + dt >= ahead->nextDue && !ahead->timers.empty()) {
                __builtin_prefetch(ahead->timers.data());
                __builtin_prefetch(ahead->node);
            }
        }
        Target* t = order[i];
        // A paused target gathers no pending time, so its timers stand still and go on from the
        // same point when resumed.
        if (t->removed || t->paused || t->timers.empty()) continue;
        t->pending += dt;
        // With nextDue 8 and frames of 3, pending goes 3, 6, 9: two frames are skipped and the
        // third hands over 9.
        if (t->pending < t->nextDue) continue;
        const Ticks owed = t->pending;
        // Cleared before the callbacks run: one that schedules on this target reaches catchUp,
        // which would otherwise add the same time to the timers again.
        t->pending = 0;
        runTimers(*t, owed, dt);
    }
    --walking_;
    flush();
}

void Scheduler::runTimers(Target& t, Ticks dt, Ticks frame)
{
    // Indexes, not references: a callback may schedule more timers on this
    // target, which may move the vector. Those are fresh and skipped here.
    // The node is kept alive from its first call on (and only touched then:
    // most frames fire none of its timers).
    Ref<Node> keep;
    t.nextDue = 0;  // until worked out below
    for (size_t k = 0; k < t.timers.size(); ++k) {
        if (t.removed || t.paused) return;
        if (t.timers[k].removed || t.timers[k].fresh) continue;
        t.timers[k].elapsed += dt;
        // Fires once per period owed. With interval 10, elapsed 4 and dt 28, elapsed is 32 and
        // falls to 22, 12 and 2 over three calls; 2 is below 10, so the loop ends and the timer is
        // next due in 8.
        for (;;) {
            Timer& tm = t.timers[k];
            const bool everyFrame = tm.interval == 0 && !tm.pendingDelay;
            const Ticks need = tm.pendingDelay ? tm.delay : tm.interval;
            if (!everyFrame && tm.elapsed < need) break;
            tm.elapsed = everyFrame ? 0 : tm.elapsed - need;
            tm.pendingDelay = false;
            // Repeat 2 gives three calls: it counts down to 1, then 0, and the call that finds 0
            // is the last. The timer is marked removed before its callback, so the callback may
            // schedule the same function anew.
            const bool last = tm.repeat == 0;
            if (last) {
                tm.removed = true;
                t.dirty = true;
                dirty_ = true;
            } else if (tm.repeat != kRepeatForever) {
                --tm.repeat;
            }
            const TimerFn fn = tm.fn;
            if (!keep) keep = t.node;
            const float seconds = static_cast<float>(ticksToSeconds(everyFrame ? frame : need));
            if (tm.thunk)
                tm.thunk(t.node, fn, seconds);
            else
                (t.node->*fn)(seconds);
            if (last || everyFrame) break;
            // The callback may have detached the entry, which nulls t.node, so this has to be
            // checked before another call. nextDue is still 0, so a target that was only paused is
            // looked at again after it resumes.
            if (t.removed || t.paused) return;
            const Timer& after = t.timers[k];
            // Rescheduled to every frame: the rest of this frame is not owed.
            if (after.removed || after.interval == 0) {
                t.timers[k].elapsed = 0;
                break;
            }
        }
    }
    if (t.removed || t.paused) return;
    Ticks next = kNever;
    for (const Timer& tm : t.timers) {
        if (tm.removed) continue;
        if (tm.interval == 0 && !tm.pendingDelay) return;  // every frame
        next = std::min(next, (tm.pendingDelay ? tm.delay : tm.interval) - tm.elapsed);
    }
    // The difference is negative when a later callback shortened the interval of a timer already
    // passed in this walk, such as 5 - 9 = -4; 0 means look next frame.
    t.nextDue = std::max<Ticks>(next, 0);
}

void Scheduler::flush()
{
    if (walking_) return;
    if (fresh_) {
        for (Target* t : targets_.order()) {
            t->updateFresh = false;
            for (Timer& tm : t->timers) tm.fresh = false;
        }
        fresh_ = false;
    }
    if (!dirty_) return;
    dirty_ = false;
    for (Target* t : targets_.order()) {
        if (t->removed || !t->dirty) continue;
        t->dirty = false;
        std::erase_if(t->timers, [](const Timer& tm) { return tm.removed; });
        // The pause flag goes with the entry, so a later schedule call supplies it again.
        if (t->timers.empty() && !t->update) targets_.forget(t);
    }
    // Has to follow the loop, since it erases from the list being walked. It also collects entries
    // detached as a whole, which the loop skips.
    targets_.recycle();
}

}  // namespace kf
