#pragma once

// The dataset setting as the loader sees it: it reads the selected index and,
// when the user cancels the file choice, selects the second built-in dataset
// without firing the control's change handler.
class DatasetSelection {
public:
    virtual ~DatasetSelection() = default;

    virtual int datasetIndex() const = 0;
    virtual void selectDatasetSilently(int index) = 0;
};
