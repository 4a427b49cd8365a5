// The request queue of an mpv instance and the one-shot reply channel of
// each awaited request.
#include "core/error.h"
#include "playback/mpv_controller.h"

namespace orvane {

// Shared state of one awaited reply: the transport's MpvReplySender fills it and the caller
// blocked in mpv_send_await reads it; done marks that the first finish has already happened.
struct MpvReplySender::Slot {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::optional<Json> value;
};

// Shared by one MpvRequestSender and one MpvRequestReceiver, both made by make_mpv_queue.
// sender_gone lets pop return empty once the queue has drained; receiver_closed makes push refuse
// new requests and pop return empty at once.
struct MpvQueueState {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<MpvIpcRequest> items;
    bool sender_gone = false;
    bool receiver_closed = false;
};

namespace {

void finish(MpvReplySender::Slot& slot, std::optional<Json> value) {
    {
        std::lock_guard lock(slot.mutex);
        // A slot finishes once: a second finish, such as the destructor after send or a reply
        // after the waiter gave up, is ignored.
        if (slot.done) return;
        slot.done = true;
        slot.value = std::move(value);
    }
    slot.cv.notify_all();
}

}  // namespace

// Moving over a sender that still holds a slot first finishes that slot empty, so its waiter wakes
// with no value instead of sleeping until its deadline.
MpvReplySender& MpvReplySender::operator=(MpvReplySender&& other) noexcept {
    if (this != &other) {
        if (slot_) finish(*slot_, std::nullopt);
        slot_ = std::move(other.slot_);
    }
    return *this;
}

MpvReplySender::~MpvReplySender() {
    if (slot_) finish(*slot_, std::nullopt);
}

void MpvReplySender::send(Json reply) {
    if (slot_) finish(*slot_, std::move(reply));
}

MpvRequestSender::~MpvRequestSender() {
    {
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
    }
    state_->cv.notify_all();
}

bool MpvRequestSender::push(MpvIpcRequest request) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_closed) return false;
        state_->items.push_back(std::move(request));
    }
    state_->cv.notify_all();
    return true;
}

MpvRequestReceiver::~MpvRequestReceiver() {
    if (state_) close();
}

std::optional<MpvIpcRequest> MpvRequestReceiver::pop() {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return !state_->items.empty() || state_->sender_gone || state_->receiver_closed; });
    // After close, queued items are not handed out; after the sender is gone, the remaining items
    // are still handed out until none are left.
    if (state_->receiver_closed || state_->items.empty()) return std::nullopt;
    MpvIpcRequest next = std::move(state_->items.front());
    state_->items.pop_front();
    return next;
}

void MpvRequestReceiver::close() {
    std::deque<MpvIpcRequest> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_closed = true;
        // The swap moves the items out of the lock, so their reply senders are destroyed after it
        // is released, each finishing its waiter with no value.
        dropped.swap(state_->items);
    }
    state_->cv.notify_all();
    // Their reply channels drop here, outside the lock.
}

MpvQueue make_mpv_queue() {
    auto state = std::make_shared<MpvQueueState>();
    return MpvQueue{std::make_unique<MpvRequestSender>(state), MpvRequestReceiver(state)};
}

Json mpv_send_await(MpvInstance& instance, Json request, bool await, std::chrono::milliseconds timeout) {
    if (!instance.queue) throw Error("mpv ipc closed");
    // Fire-and-forget: no reply slot is attached and the result is JSON null.
    if (!await) {
        if (!instance.queue->push(MpvIpcRequest{std::move(request), std::nullopt})) throw Error("mpv ipc closed");
        return nullptr;
    }
    // Shared so the slot outlives whichever side finishes last, this caller or the sender held by
    // the transport.
    auto slot = std::make_shared<MpvReplySender::Slot>();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!instance.queue->push(MpvIpcRequest{std::move(request), MpvReplySender(slot)}))
        throw Error("mpv ipc closed");
    std::unique_lock lock(slot->mutex);
    slot->cv.wait_until(lock, deadline, [&] { return slot->done; });
    // Mark it done so a late reply is dropped with the channel.
    slot->done = true;
    // A deadline passed and a reply channel dropped unanswered both leave value empty, so both
    // surface as a timeout.
    if (!slot->value) throw Error("mpv ipc timeout");
    return std::move(*slot->value);
}

}  // namespace orvane
