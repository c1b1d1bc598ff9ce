#include "characters/Player.h"

#include "core/StringUtil.h"

namespace {

Player::Factory g_factory = nullptr;

} // namespace

Player* Player::Create()
{
    return g_factory != nullptr ? g_factory() : new Player();
}

void Player::SetFactory(Factory factory)
{
    g_factory = factory;
}

void Player::PushCommand(const void* command, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(command);
    m_commands.emplace_back(bytes, bytes + size);
}

void Player::SetName(const char* name)
{
    StringCopy(m_name, name != nullptr ? name : "", sizeof(m_name));
}
