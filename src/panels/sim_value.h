#pragma once
// One simulator variable in panel units, with the mark that it waits to be written.

namespace tolvane {

struct SimValue {
    double value = 0.0;
    int pending = 0;

    void set(double v) {
        value = v;
        pending = 1;
    }
    double take() {
        pending = 0;
        return value;
    }
    // 1.0 only from exactly 0.0; anything else becomes 0.0.
    void toggleValue() {
        value = value == 0.0 ? 1.0 : 0.0;
        pending = 1;
    }
};

}  // namespace tolvane
