#pragma once

#include "FileChooser.h"

// A file chooser whose question the user has already answered (File > Open
// Volume… asks before the load starts): it gives that answer once, then
// nothing. An answer may carry the intensity window to read the file with.
class AnsweredFileChooser : public FileChooser {
public:
    void setAnswer(const QString& path, std::optional<IntensityWindow> window = std::nullopt)
    {
        answer_ = path;
        pendingWindow_ = window;
    }
    bool hasAnswer() const { return answer_.has_value(); }

    std::optional<QString> chooseVolumeFile() override
    {
        std::optional<QString> answer = std::move(answer_);
        answer_.reset();
        givenWindow_ = answer ? pendingWindow_ : std::nullopt;
        pendingWindow_.reset();
        return answer;
    }

    std::optional<IntensityWindow> windowOfAnswer() const override { return givenWindow_; }

private:
    std::optional<QString> answer_;
    std::optional<IntensityWindow> pendingWindow_;
    std::optional<IntensityWindow> givenWindow_;
};
