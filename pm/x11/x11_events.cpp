/*
 * Damage and all other events take separate paths here. push gathers damage per surface in
 * exposed_, and flushExposes turns it into events at the back of events_, from which pop takes the
 * oldest. Damage not yet flushed is invisible to pop and empty, so a flush has to follow each
 * batch of pushes.
 */
#include "x11_events.h"

#include <algorithm>

namespace pm::x11 {

void EventQueue::push(Event e)
{
    if (e.kind == EventKind::Damaged) {
        if (e.damage.empty())
            return;
        auto [it, fresh] = exposed_.try_emplace(e.surface, e.damage);
        if (!fresh)
            it->second = Union(it->second, e.damage);
        return;
    }
    // Only the newest queued event is compared, so a button press between two motions keeps both,
    // and a change of modifiers starts a new run.
    if (e.kind == EventKind::Motion && !events_.empty()) {
        Event& last = events_.back();
        if (last.kind == EventKind::Motion && last.surface == e.surface && last.modifiers == e.modifiers) {
            last = std::move(e);
            return;
        }
    }
    events_.push_back(std::move(e));
}

void EventQueue::flushExposes(Millis time)
{
    for (const auto& [surface, damage] : exposed_) {
        // One still waiting for the core grows instead of coming twice.
        const auto waiting = std::find_if(events_.begin(), events_.end(),
            [&](const Event& e) { return e.kind == EventKind::Damaged && e.surface == surface; });
        if (waiting != events_.end()) {
            waiting->damage = Union(waiting->damage, damage);
            continue;
        }
        Event e;
        e.kind = EventKind::Damaged;
        e.surface = surface;
        e.damage = damage;
        e.time = time;
        events_.push_back(std::move(e));
    }
    exposed_.clear();
}

std::optional<Event> EventQueue::pop()
{
    if (events_.empty())
        return std::nullopt;
    Event e = std::move(events_.front());
    events_.pop_front();
    return e;
}

void EventQueue::forget(SurfaceId id)
{
    // Both stores are cleared, or a later flush would queue damage for the dead surface.
    std::erase_if(events_, [id](const Event& e) { return e.surface == id; });
    exposed_.erase(id);
}

} // namespace pm::x11
