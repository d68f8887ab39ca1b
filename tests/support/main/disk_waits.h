#pragma once
// A test process answers the disk's waits itself on the machine's disk
// (support/main/disk_waits.cpp). While one of these lives it waits for the
// disk as a desk does: a test that bounds the window's pauses has the
// window's own flushes in them.
namespace testsupport {

class RealDiskWaits {
public:
    RealDiskWaits();
    ~RealDiskWaits();
    RealDiskWaits(const RealDiskWaits &) = delete;
    RealDiskWaits &operator=(const RealDiskWaits &) = delete;
};

} // namespace testsupport
