/*
 * Gives each thread a mailbox on first use and runs the worker threads that trade messages through
 * them. A worker's mailbox is adopted by its owner's mailbox, so when the owner thread ends, the
 * thread_local holder tells every child that is still alive, and that child's blocked receive
 * throws. The owner sends true to start a job and false to stop. The worker runs the job and
 * answers with a WorkDone that carries its thread id. Several workers may share one owner mailbox,
 * so wait picks out its own worker's answer by that id.
 */
#include "zarvo/worker.hpp"

namespace zarvo {

// ---- mailboxes ------------------------------------------------------------------

void Mailbox::send(Message message) {
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(message));
    }
    // The waiters are woken after the lock is released, so none of them blocks on the mutex as
    // soon as it wakes.
    arrived.notify_all();
}

Mailbox::Message Mailbox::receive() {
    std::unique_lock lock(mutex);
    arrived.wait(lock, [this] { return !queue.empty() || ownerGone; });
    // Messages queued before the owner ended are still delivered; only an empty queue raises.
    if (queue.empty()) {
        throw OwnerTerminated();
    }
    Message message = std::move(queue.front());
    queue.pop_front();
    return message;
}

void Mailbox::adopt(const std::shared_ptr<Mailbox>& child) {
    std::lock_guard lock(mutex);
    children.push_back(child);
}

void Mailbox::threadEnded() {
    std::vector<std::weak_ptr<Mailbox>> ended;
    {
        std::lock_guard lock(mutex);
        // The children are swapped out under the lock and told outside it, so only one mailbox's
        // mutex is held at any time.
        ended.swap(children);
    }
    for (const auto& weak : ended) {
        // A child whose mailbox has already been dropped is skipped.
        if (auto child = weak.lock()) {
            child->ownerEnded();
        }
    }
}

void Mailbox::ownerEnded() {
    {
        std::lock_guard lock(mutex);
        ownerGone = true;
    }
    arrived.notify_all();
}

namespace {

// Holds a thread's mailbox; its destruction at the end of the thread (for the
// main thread: at process exit) tells the threads it started.
struct MailboxHolder {
    std::shared_ptr<Mailbox> box;
    ~MailboxHolder() {
        if (box) {
            box->threadEnded();
        }
    }
};

thread_local MailboxHolder threadMailbox;

} // namespace

std::shared_ptr<Mailbox> thisThreadMailbox() {
    if (!threadMailbox.box) {
        threadMailbox.box = std::make_shared<Mailbox>();
    }
    return threadMailbox.box;
}

// ---- worker -----------------------------------------------------------------------

WorkerCore::~WorkerCore() {
    if (!thread.joinable()) {
        return;
    }
    // A running job is waited for first, so its answer is taken rather than left in the owner's
    // mailbox.
    if (_working) {
        try {
            wait();
        } catch (...) {
            // The job's error has nobody left to report to.
        }
    }
    // The false request makes doWork return; without it, the join would block.
    workerBox->send(false);
    thread.join();
}

void WorkerCore::startThread(std::function<void()> job) {
    assert(!thread.joinable() && "Worker: thread already started");
    ownerBox = thisThreadMailbox();
    workerBox = std::make_shared<Mailbox>();
    ownerBox->adopt(workerBox);
    thread = std::thread(doWork, std::move(job), workerBox, ownerBox);
    // Kept so that wait can tell this worker's answers from those of other workers of the same
    // owner.
    workerThread = thread.get_id();
}

void WorkerCore::startWork() {
    assert(!_working && "Worker: startWork while working");
    assert(thread.joinable() && "Worker: startWork before startThread");
    _working = true;
    workerBox->send(true);
}

void WorkerCore::wait() {
    assert(_working && "Worker: wait while not working");
    // Answers of other workers owned by this thread are set aside and put back
    // at the end of the mailbox for their own wait.
    std::vector<Mailbox::Message> foreign;
    auto putBack = [&] {
        for (auto& message : foreign) {
            ownerBox->send(std::move(message));
        }
    };
    WorkDone done;
    for (;;) {
        Mailbox::Message message;
        try {
            message = ownerBox->receive();
        } catch (...) {
            putBack();
            throw;
        }
        assert(std::holds_alternative<WorkDone>(message) && "Worker: unexpected message");
        done = std::get<WorkDone>(std::move(message));
        // Example: with workers A and B on one owner, B's wait that receives A's answer first sets
        // it aside and puts it back for A's wait.
        if (done.worker == workerThread) {
            break;
        }
        foreign.emplace_back(std::move(done));
    }
    putBack();
    _working = false;
    if (done.error) {
        std::rethrow_exception(done.error);
    }
}

void WorkerCore::doWork(const std::function<void()>& job, const std::shared_ptr<Mailbox>& own,
                        const std::shared_ptr<Mailbox>& owner) {
    // Holding its own mailbox here lets workers started by this thread be told when it ends.
    threadMailbox.box = own;
    for (;;) {
        Mailbox::Message message;
        try {
            message = own->receive();
        } catch (const OwnerTerminated&) {
            return;
        }
        assert(std::holds_alternative<bool>(message) && "Worker: unexpected message");
        if (!std::get<bool>(message)) {
            return;
        }
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        // An answer is sent even when the job threw; the error travels in it and is raised again
        // by wait.
        owner->send(WorkDone{std::this_thread::get_id(), error});
    }
}

} // namespace zarvo
