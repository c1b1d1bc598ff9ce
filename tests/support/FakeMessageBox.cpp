/*
 * Swaps the platform's message box hook for a recorder on construction and hands the previous hook
 * back on destruction.
 */
#include "support/FakeMessageBox.h"

FakeMessageBox::FakeMessageBox()
{
    m_previous = platform::SetMessageBoxHook(
        [this](const std::string& caption, const std::string& text, platform::MessageBoxIcon icon) {
            m_boxes.push_back(Box{caption, text, icon});
        });
}

FakeMessageBox::~FakeMessageBox()
{
    platform::SetMessageBoxHook(std::move(m_previous));
}
