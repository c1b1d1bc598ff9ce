#pragma once

#include "platform/GpuTypes.h"

#include <vector>

namespace platform {

// A vertex layout made by a device. Release destroys it.
class GpuVertexDeclaration {
public:
    // The elements it was made from, end marker excluded.
    virtual const std::vector<VertexElement>& GetElements() const = 0;
    virtual void Release() = 0;

protected:
    virtual ~GpuVertexDeclaration() = default;
};

// A rendering device on one adapter. Release destroys it.
class GpuDevice {
public:
    // Shows the back buffer; DeviceLost while the device is lost.
    virtual GpuResult Present() = 0;
    // Ok, DeviceLost (not resettable yet) or DeviceNotReset (call Reset now).
    virtual GpuResult TestCooperativeLevel() = 0;
    // Rebuilds the device with new parameters; Ok when it runs again, DeviceLost
    // while it cannot be reset yet, InvalidCall for unusable parameters.
    virtual GpuResult Reset(const PresentParameters& parameters) = 0;
    // Makes a declaration from an element table ending with GPU_DECL_END; InvalidCall
    // for a null table or out, an unknown type, or no end marker within
    // kMaxVertexElements entries (*out is then null).
    virtual GpuResult CreateVertexDeclaration(const VertexElement* elements, GpuVertexDeclaration** out) = 0;
    virtual void Release() = 0;

protected:
    virtual ~GpuDevice() = default;
};

// The graphics system: adapters, their display modes and monitors, and device
// creation. Release destroys it once the devices made from it are released too.
class GpuSystem {
public:
    virtual uint32_t GetAdapterCount() = 0;
    // The adapter's current (desktop) mode; false for an unknown adapter.
    virtual bool GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) = 0;
    // Number of modes of the adapter in the given format; 0 for an unknown adapter.
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    // The index-th mode of that format; false when out of range.
    virtual bool EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode) = 0;
    // The rectangle of the monitor the adapter drives; false for an unknown adapter.
    virtual bool GetAdapterMonitorRect(uint32_t adapter, MonitorRect& rect) = 0;
    // Creates a device; *out is null on failure (NotAvailable, InvalidCall).
    virtual GpuResult CreateDevice(uint32_t adapter, const PresentParameters& parameters, GpuDevice** out) = 0;
    virtual void Release() = 0;

protected:
    virtual ~GpuSystem() = default;
};

// Makes the process's graphics system (the headless one); null on failure.
GpuSystem* CreateGpuSystem();

} // namespace platform
