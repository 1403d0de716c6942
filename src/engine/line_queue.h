#pragma once
// A thread-safe queue of text lines filled by a reader thread and closed by an end marker, so
// that a waiting consumer learns at once that no more lines will come.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace jorvo {

class LineQueue {
  public:
    struct Item {
        enum class Kind { Line, End, Timeout };
        Kind kind = Kind::Timeout;
        std::string line;
    };

    void push(std::string line);
    // Marks the end of the stream; lines already queued are still handed out first.
    void push_end();
    // The next line, End once the stream ended and the queue is drained, or Timeout.
    Item pop(std::chrono::milliseconds limit);

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

}  // namespace jorvo
