#pragma once

struct FlightCharacteristics;

// What a craft asks of its inventory entity: the flight bonus of its current equipment and the
// lock-on penalty of its current droid. The inventory entity of the gameplay subsystem
// implements it; a craft whose inventory handle names an entity without it gets neither.
class FlightInventory {
public:
    virtual ~FlightInventory() = default;
    // The bonus record (every value a fraction) of the current equipment's entry of that
    // characteristics name; false, with out's values zero, when there is none.
    virtual bool GetCurrentFlightCharacteristicsBonus(const char* name, FlightCharacteristics& out) const = 0;
    // The current droid item's lock-on time penalty (a fraction of the rate); 0 without a droid.
    virtual float GetCurrentDroidLockOnPenalty() const = 0;
};
