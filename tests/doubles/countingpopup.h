#pragma once
// A caller pop-up that only counts how often it was brought up.

#include "line/linecontext.h"

namespace vodrel::test {

class CountingPopup : public CallerPopup {
public:
    void ShowPopup() override { ++shows; }
    int shows = 0;
};

}  // namespace vodrel::test
