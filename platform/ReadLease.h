// A read lease on a file open for reading (fcntl F_SETLEASE): the kernel tells this process when
// another program opens the file for writing or truncates it, however briefly, which no look at
// its size or times can be sure to see. The lease is given up at once when it breaks, so that the
// other program never waits for it; whether it broke stays known. Where no lease can be had (a
// file of another user's without CAP_LEASE, a file system without leases) the caller's other
// checks must do; where the file is open for writing already, it says so.
#pragma once

class ReadLease {
public:
    enum class State { kHeld, kUnavailable, kOpenForWriting };

    explicit ReadLease(int descriptor);
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;
    ~ReadLease();

    State state() const { return state_; }
    // Whether another program opened the file for writing since the lease was taken.
    bool Broken() const;
    // Gives the lease up, for a write of this process's own (which would break it).
    void Release();

private:
    int descriptor_;
    State state_;
};
