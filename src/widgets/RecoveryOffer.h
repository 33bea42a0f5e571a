#pragma once

#include <cstddef>

class DocumentController;

// The offer at start-up: the documents that earlier Quenfar processes left
// edited (AbandonedRecovery in the controller's recovery folder), those whose
// bytes read as documents, in one question (RecoveryPrompts). Restore shows
// each as an edited document whose recovery file becomes its own; Discard
// removes their files; Later leaves everything for the next start. A file
// that does not read is noted on standard error and left where it is.
class RecoveryOffer {
public:
    // The number of documents restored.
    static std::size_t offer(DocumentController& controller);
};
