// A conversation of a fresh engine of its own, run in process with its
// answers recorded instead of sent: for tests that set the engine's insides
// (a test-only start of the node count) and read what the GUI would see.
// The search thread sends too, so the record is guarded.
#pragma once

#include "engine/engine.h"
#include "frontend/startup.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vardel::test {

template <class Conversation> class RecordedConversation : public Conversation {
  public:
    explicit RecordedConversation(Engine& engine) : Conversation(engine), engine_(engine) {
        initEngine(engine);
        engine.brain.listener.store(this);
    }
    ~RecordedConversation() override {
        engine_.brain.shutdown();
        engine_.brain.listener.store(nullptr);
    }

    void sendLine(std::string_view text) override {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.emplace_back(text);
        arrived_.notify_all();
    }

    // The first line from index from on that starts with prefix, waiting
    // for it up to the time given; "" when none came.
    std::string waitFor(std::string_view prefix, std::size_t from = 0, int milliseconds = 60000) {
        std::unique_lock<std::mutex> guard(lock_);
        std::string found;
        arrived_.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] {
            for (std::size_t i = from; i < lines_.size(); ++i)
                if (lines_[i].compare(0, prefix.size(), prefix) == 0) {
                    found = lines_[i];
                    return true;
                }
            return false;
        });
        return found;
    }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

  private:
    Engine& engine_;
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::string> lines_;
};

} // namespace vardel::test
