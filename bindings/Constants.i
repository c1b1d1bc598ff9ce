// The module's integer constants, in table order, group by group. The values are those of
// the engine's enumerations and must not be renumbered.

// Player kinds.
%constant int PlayerNone = 0;
%constant int PlayerHuman = 1;
%constant int PlayerAI = 2;
%constant int PlayerGhost = 3;
%constant int PlayerNetwork = 4;
%constant int PlayerScripted = 5;

// Collision surface materials (no 0).
%constant int CollisionSurfaceMaterial_Default = 1;
%constant int CollisionSurfaceMaterial_Dirt = 2;
%constant int CollisionSurfaceMaterial_Grass = 3;
%constant int CollisionSurfaceMaterial_Gravel = 4;
%constant int CollisionSurfaceMaterial_Hard = 5;
%constant int CollisionSurfaceMaterial_Metal = 6;
%constant int CollisionSurfaceMaterial_Shield = 7;
%constant int CollisionSurfaceMaterial_Snow = 8;
%constant int CollisionSurfaceMaterial_Soft = 9;
%constant int CollisionSurfaceMaterial_Stone = 10;
%constant int CollisionSurfaceMaterial_Wood = 11;
%constant int CollisionSurfaceMaterial_Water = 12;

// Projectile shot types.
%constant int ProjectileShotType_LightShot = 0;
%constant int ProjectileShotType_HeavyShot = 1;

// Traversable types (bits; none is 1).
%constant int TraversableType_None = 0;
%constant int TraversableType_Ground = 2;
%constant int TraversableType_Wall = 4;
%constant int TraversableType_Ceiling = 8;
%constant int TraversableType_Diggable = 16;
%constant int TraversableType_AIOnly = 32;

// Camera types.
%constant int CameraType_Fly = 0;
%constant int CameraType_Fixed = 1;
%constant int CameraType_Follow3D = 2;
%constant int CameraType_Region = 3;
%constant int CameraType_Cut = 4;
%constant int CameraType_Combat = 5;
%constant int CameraType_Combat2 = 6;
%constant int CameraType_Aiming = 7;
%constant int CameraType_Climb = 8;
%constant int CameraType_Target = 9;
%constant int CameraType_Editor = 10;
%constant int CameraType_Flight = 11;
%constant int CameraType_Flight_AI = 12;
%constant int CameraType_TotalCameras = 13;

// Camera blend types.
%constant int BlendType_None = 0;
%constant int BlendType_Filtered = 1;
%constant int BlendType_Linear = 2;
%constant int NumBlendTypes = 3;

// Text alignment of UI text items.
%constant int E_GUITEXTHALIGN_LEFT = 0;
%constant int E_GUITEXTHALIGN_CENTER = 1;
%constant int E_GUITEXTHALIGN_RIGHT = 2;
%constant int E_GUITEXTVALIGN_TOP = 0;
%constant int E_GUITEXTVALIGN_CENTER = 1;
%constant int E_GUITEXTVALIGN_BOTTOM = 2;
%constant int E_GUITEXTVALIGN_BASELINE = 3;

// Target marker kinds.
%constant int kRtrNone = 0;
%constant int kRtrFriendly = 1;
%constant int kRtrFriendlyBig = 2;
%constant int kRtrEnemy = 3;
%constant int kRtrEnemyBig = 4;
%constant int kRtrNeutral = 5;
%constant int kRtrNeutralBig = 6;
%constant int kRtrRecharger = 7;
%constant int kRtrRechargerNearest = 8;
%constant int kRtrObjective = 9;

// Target filter bits (ANY is the four low bits).
%constant int TARGET_TYPE_NONE = 0;
%constant int TARGET_TYPE_FIXED = 1;
%constant int TARGET_TYPE_FLIGHT = 2;
%constant int TARGET_TYPE_ANY = 15;

// Leaderboard request status.
%constant int ScoreboardStatus_None = 0;
%constant int ScoreboardStatus_Success = 1;
%constant int ScoreboardStatus_Error = 2;

// Connection status.
%constant int ConnectionStatus_Offline = -1;
%constant int ConnectionStatus_GettingTicket = 0;
%constant int ConnectionStatus_GettingProfile = 1;
%constant int ConnectionStatus_LoggingIn = 2;
%constant int ConnectionStatus_Online = 3;

// Inventory item types.
%constant int InventoryItemType_None = 0;
%constant int InventoryItemType_FlightEngine = 1;
%constant int InventoryItemType_Shield = 2;
%constant int InventoryItemType_Weapon = 3;
%constant int InventoryItemType_Droid = 4;

// Inventory prerequisite types (droid and weapon in the other order).
%constant int InventoryItemPreRequisiteType_None = 0;
%constant int InventoryItemPreRequisiteType_FlightEngine = 1;
%constant int InventoryItemPreRequisiteType_Shield = 2;
%constant int InventoryItemPreRequisiteType_Droid = 3;
%constant int InventoryItemPreRequisiteType_Weapon = 4;
%constant int InventoryItemPreRequisiteType_Rank = 5;
%constant int InventoryItemPreRequisiteType_Mission = 6;

// Time formats.
%constant int TimeFormat_HHMMSS_Clock = 0;
%constant int TimeFormat_HHMMSS = 1;
%constant int TimeFormat_MMSS = 2;
%constant int TimeFormat_SS = 3;
%constant int TimeFormat_HHMMSSMs = 4;
%constant int TimeFormat_MMSSMs = 5;
%constant int TimeFormat_SSMs = 6;
