#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "download/DownloadTypes.h"

// One queued or running download of FDL. The worker thread writes the state
// and the received count while the client may read them.
class FTask : public IDLTask {
public:
    const std::string& GetURL() const override { return m_szURL; }
    DLState GetState() const override { return m_nState; }
    std::uint32_t GetReserved() const override { return m_nReserved; }
    std::int64_t GetReceived() const override { return m_nReceived; }
    const std::string& GetSaveDir() const override { return m_szSaveDir; }
    int GetUserData() const override { return m_nUserData; }
    std::int64_t GetSize() const override { return m_nKnownSize; }
    bool HasStalled() const override { return m_bStalled; }

    std::string m_szURL;
    std::string m_szSaveDir;
    std::string m_szFileName;
    bool m_bOverwrite = true;
    int m_nUserData = -1;
    IDLTaskSink* m_pSink = nullptr;
    std::string m_szSha256;
    std::int64_t m_nSize = 0;
    bool m_bResume = false;
    std::uint32_t m_nReserved = 0;
    std::atomic<std::int64_t> m_nReceived = 0;
    std::atomic<DLState> m_nState = DLS_WAITING;
    std::atomic<std::int64_t> m_nKnownSize = -1;
    std::atomic<bool> m_bStalled = false;
};
