#pragma once

#include <cstdint>

// The game's buffers: the five save headers and the save body the save slots write and read,
// the options buffer the profile job reads and writes, and the hand-off of each to and from
// the live game (the statistics, the inventory, the option values).
class GameSaveBuffers {
public:
    static constexpr int32_t HeaderCount = 5;
    static constexpr uint32_t HeaderSize = 256;
    static constexpr uint32_t BodySize = 16384;
    static constexpr uint32_t OptionsSize = 2048;
    // Names are fixed fields of this size.
    static constexpr uint32_t NameSize = 64;
    // HEADER.DAT: owner id, save mission name (64), total play time at 72. SAVE.DAT: owner id,
    // statistics count, save mission name, the statistics records, the inventory blob.
    // Integers little-endian, names zero after their terminator, every byte not written zero.
    static constexpr uint32_t HeaderNameOffset = 8;
    static constexpr uint32_t HeaderPlayTimeOffset = 72;
    static constexpr uint32_t HeaderParsedSize = 76;
    static constexpr uint32_t BodyCountOffset = 8;
    static constexpr uint32_t BodyNameOffset = 12;
    static constexpr uint32_t BodyStatsOffset = 76;
    // The scene's inventory the body carries.
    static constexpr const char* InventoryEntityName = "FCP_Inventory";

    GameSaveBuffers() = default;
    // Takes the buffers back from the save manager and the profile job before they go.
    ~GameSaveBuffers();
    GameSaveBuffers(const GameSaveBuffers&) = delete;
    GameSaveBuffers& operator=(const GameSaveBuffers&) = delete;

    // The five headers, the body and the options buffer made when absent (zeroed) and handed to
    // the save manager and the profile job.
    void Create();
    // Taken back from them, then freed.
    void Release();

    uint8_t* GetHeader(int32_t slot) const;
    uint8_t* GetBody() const { return m_body; }
    // Whether a body is whole and of this user and campaign: the owner id, a statistics count
    // equal to the campaign's and inventory counts within their capacities.
    static bool IsBodyValid(const uint8_t* body, uint32_t size);

    // Fills the current slot's header (when the save manager's slot is 0..4) and the body
    // from the live game, and marks a restore pending.
    void Prepare();
    // Applies the body to the live game when force is non-zero or a restore is pending;
    // a body IsBodyValid refuses applies nothing.
    void Restore(uint32_t force);
    // Parses the five headers.
    void RestoreHeaders();
    // The parsed values of a slot's header: empty text and 0 outside 0..4 or without a buffer.
    const char* GetHeaderMissionName(int32_t slot) const;
    int32_t GetHeaderTotalPlayTime(int32_t slot) const;
    void ClearHeader(int32_t slot);
    bool IsRestorePending() const { return m_restorePending; }

    // The option values into the options buffer, and back from it with the settings applied.
    void PrepareProfileSettings();
    void RestoreProfileSettings();

private:
    void Free();

    uint8_t* m_headers[HeaderCount] = {};
    uint8_t* m_body = nullptr;
    uint8_t* m_options = nullptr;
    bool m_restorePending = false;
    char m_headerNames[HeaderCount][NameSize] = {};
    int32_t m_headerPlayTimes[HeaderCount] = {};
};
