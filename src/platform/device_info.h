#pragma once

#include <QString>

#include <optional>

namespace tavrix {

// The computer's name as the operating system reports it.
class DeviceInfo
{
public:
    virtual ~DeviceInfo() = default;
    // Absent when the name cannot be read.
    virtual std::optional<QString> hostName() const = 0;

    // The display name: the host name; "Linux PC" ("Windows PC" on Windows) when it is empty;
    // "Unknown Device" when it cannot be read.
    static QString displayName(const DeviceInfo &info);
};

class SystemDeviceInfo : public DeviceInfo
{
public:
    std::optional<QString> hostName() const override;
};

// A fixed answer, for tests.
class FixedDeviceInfo : public DeviceInfo
{
public:
    explicit FixedDeviceInfo(std::optional<QString> name) : m_name(std::move(name)) {}
    std::optional<QString> hostName() const override { return m_name; }

private:
    std::optional<QString> m_name;
};

} // namespace tavrix
