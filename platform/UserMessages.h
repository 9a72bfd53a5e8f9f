#pragma once
// Where the core reports what the user must see. The GUI shows a message box,
// the command-line tool prints to stderr, tests record.
#include <mutex>
#include <string>
#include <vector>

namespace quillo {

class UserMessages {
public:
    virtual ~UserMessages() = default;
    virtual void Show(const std::string& text, const std::string& caption) = 0;
    void Show(const std::string& text) { Show(text, std::string()); }
};

class StderrMessages final : public UserMessages {
public:
    using UserMessages::Show;
    void Show(const std::string& text, const std::string& caption) override;
};

class RecordingMessages final : public UserMessages {
public:
    using UserMessages::Show;
    void Show(const std::string& text, const std::string& caption) override;
    std::vector<std::string> Texts() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// The process-wide sink (stderr until one is installed). Returns the previous one.
UserMessages& Messages();
UserMessages* SetMessages(UserMessages* sink);

}  // namespace quillo
