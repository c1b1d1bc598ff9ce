#pragma once

#include "platform/os/MessageBox.h"

#include <string>
#include <vector>

// Captures every message box while it lives, in place of showing or printing it.
class FakeMessageBox {
public:
    struct Box
    {
        std::string caption;
        std::string text;
        platform::MessageBoxIcon icon;
    };

    FakeMessageBox();
    ~FakeMessageBox();
    FakeMessageBox(const FakeMessageBox&) = delete;
    FakeMessageBox& operator=(const FakeMessageBox&) = delete;

    const std::vector<Box>& GetBoxes() const { return m_boxes; }

private:
    std::vector<Box> m_boxes;
    platform::MessageBoxHook m_previous;
};
