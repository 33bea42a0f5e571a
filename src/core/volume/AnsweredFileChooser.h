#pragma once

#include "FileChooser.h"

// A file chooser whose question the user has already answered (File > Open
// Volume… asks before the load starts): it gives that answer once, then
// nothing.
class AnsweredFileChooser : public FileChooser {
public:
    void setAnswer(const QString& path) { answer_ = path; }
    bool hasAnswer() const { return answer_.has_value(); }

    std::optional<QString> chooseVolumeFile() override
    {
        std::optional<QString> answer = std::move(answer_);
        answer_.reset();
        return answer;
    }

private:
    std::optional<QString> answer_;
};
