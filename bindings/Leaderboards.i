// The leaderboard client the results screens queue their uploads and reads on, and the
// network server that tells whether the store's user is online.

%{
#include "game/NetworkServer.h"
#include "game/ScoreRankingManager.h"

#include <string>

namespace EngineCommands {

ScoreRankingManager* ScoreRankingManager_Instance()
{
    return &ScoreRankingManager::Instance();
}

} // namespace EngineCommands
%}

// A request answers 1 when queued and 0 (status 2) when the ring of ten is full.
class ScoreRankingManager {
public:
    ~ScoreRankingManager();
    %extend {
        int SubmitScore(int board, int score) { return $self->SubmitScore(board, score) ? 1 : 0; }
        bool IsReadingScores() const { return const_cast<ScoreRankingManager*>($self)->IsReadingScores(); }
        int GetStatus() const { return const_cast<ScoreRankingManager*>($self)->GetStatus(); }
        int ReadScoresUser(int board) { return $self->ReadScoresUser(board) ? 1 : 0; }
        int ReadScoresOverall(int board, int start) { return $self->ReadScoresOverall(board, start) ? 1 : 0; }
        int ReadScoresFriends(int board, int start) { return $self->ReadScoresFriends(board, start) ? 1 : 0; }
        int UpdateScoresFriendsIndex(int start)
        {
            $self->UpdateScoresFriendsIndex(start);
            return 1;
        }
        int GetNumEntries() const { return const_cast<ScoreRankingManager*>($self)->GetNumEntries(); }
        int GetMaxRows() const { return $self->GetMaxRows(); }
        // Rows 0..9; a row outside them or without a result reads false, 0 or "".
        bool IsRowValid(int row) const { return const_cast<ScoreRankingManager*>($self)->IsRowValid(row); }
        int GetRowRank(int row) const { return const_cast<ScoreRankingManager*>($self)->GetRowRank(row); }
        char const* GetRowOnlineName(int row) const
        {
            static std::string name;
            name = const_cast<ScoreRankingManager*>($self)->GetRowOnlineName(row);
            return name.c_str();
        }
        int GetRowCompletionTime(int row) const
        {
            return const_cast<ScoreRankingManager*>($self)->GetRowCompletionTime(row);
        }
        // 0 when the user is not among the rows read.
        int GetUserRank() const { return const_cast<ScoreRankingManager*>($self)->GetUserRank(); }
        int ShowPlayerProfile(int row) const
        {
            return const_cast<ScoreRankingManager*>($self)->ShowPlayerProfile(row) ? 1 : 0;
        }
    }
};

class NetworkServer {
public:
    ~NetworkServer();
    int GetConnectionStatus() const;
};

namespace EngineCommands {
ScoreRankingManager* ScoreRankingManager_Instance();
}
