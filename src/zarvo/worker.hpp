#pragma once
// A background worker that runs one job at a time on a thread of its own.
//
// The owner thread (the thread that called startThread) and the worker thread
// take turns on the worker's data by message passing: startWork sends a request
// to the worker thread, which runs the job and answers with its own thread
// identity; wait blocks for that answer. The owner touches the data only
// between an answer and the next request (data() checks this), so no lock
// guards the data itself; the mailboxes' mutex orders the accesses.
//
// Ending: destroying a Worker waits for a running job and then stops its
// thread, so a dropped worker never touches its data again. A worker whose
// owner thread ends (including the main thread at process exit) ends by itself
// instead of keeping the process alive.

#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "zarvo/flowfield.hpp"

namespace zarvo {

// Raised by Mailbox::receive on a thread whose owner thread has ended while no
// message is waiting.
class OwnerTerminated : public std::runtime_error {
  public:
    OwnerTerminated() : std::runtime_error("Owner terminated") {}
};

// The worker's answer: the identity of the worker thread that finished, and the
// error the job ended with, if any.
struct WorkDone {
    std::thread::id worker;
    std::exception_ptr error;
};

// A thread's first-in, first-out mailbox. Requests are bools, answers WorkDone.
class Mailbox {
  public:
    using Message = std::variant<bool, WorkDone>;

    // Appends a message and wakes the receiver.
    void send(Message message);
    // Takes the oldest message, blocking until there is one. Throws
    // OwnerTerminated when none is waiting and the owner thread has ended.
    Message receive();
    // Records child as the mailbox of a thread started by this mailbox's
    // thread; the child is told when this thread ends.
    void adopt(const std::shared_ptr<Mailbox>& child);
    // Called when this mailbox's thread ends: tells every child.
    void threadEnded();

  private:
    void ownerEnded();

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Message> queue;
    bool ownerGone = false;
    std::vector<std::weak_ptr<Mailbox>> children;
};

// The calling thread's mailbox, created on first use.
std::shared_ptr<Mailbox> thisThreadMailbox();

// The thread machinery of Worker, independent of the data type.
class WorkerCore {
  public:
    WorkerCore() = default;
    WorkerCore(const WorkerCore&) = delete;
    WorkerCore& operator=(const WorkerCore&) = delete;
    WorkerCore(WorkerCore&&) = default;
    WorkerCore& operator=(WorkerCore&&) = delete;
    ~WorkerCore();

    // Starts the worker thread running doWork with job; called once.
    void startThread(std::function<void()> job);
    // Sends a request; the worker must be idle. Returns at once.
    void startWork();
    // Blocks until this worker's answer arrives; the worker must be working.
    // An error raised by the job is raised here again.
    void wait();
    bool working() const { return _working; }
    std::thread::id threadId() const { return workerThread; }

    // The worker thread's body: runs job once per true request, answers each
    // to the owner's mailbox, and returns on a false request or when the owner
    // thread has ended.
    static void doWork(const std::function<void()>& job, const std::shared_ptr<Mailbox>& own,
                       const std::shared_ptr<Mailbox>& owner);

  private:
    bool _working = false;
    std::thread::id workerThread;
    std::thread thread;
    std::shared_ptr<Mailbox> ownerBox;
    std::shared_ptr<Mailbox> workerBox;
};

// A worker over data of type Data running job(data) on each request. The data
// lives in the worker and is shared with its thread.
template <typename Data> class Worker {
  public:
    using Job = std::function<void(Data&)>;

    Worker(Data data, Job job)
        : _data(std::make_shared<Data>(std::move(data))), job(std::move(job)) {}

    void startThread() {
        core.startThread([data = _data, job = job] { job(*data); });
    }
    void startWork() { core.startWork(); }
    void wait() { core.wait(); }
    bool working() const { return core.working(); }
    std::thread::id workerThread() const { return core.threadId(); }

    // The data; only while no job runs.
    Data& data() {
        assert(!core.working() && "Worker: data() while working");
        return *_data;
    }
    const Data& data() const {
        assert(!core.working() && "Worker: data() while working");
        return *_data;
    }

  private:
    std::shared_ptr<Data> _data;
    Job job;
    // Declared last so that its destructor stops the thread first.
    WorkerCore core;
};

// The world's flow-field worker.
using FlowWorker = Worker<FlowData>;

} // namespace zarvo
