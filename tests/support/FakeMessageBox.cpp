#include "support/FakeMessageBox.h"

FakeMessageBox::FakeMessageBox()
{
    m_Previous = platform::SetMessageBoxHook(
        [this](const std::string& caption, const std::string& text, platform::MessageBoxIcon icon) {
            m_Boxes.push_back(Box{caption, text, icon});
        });
}

FakeMessageBox::~FakeMessageBox()
{
    platform::SetMessageBoxHook(std::move(m_Previous));
}
