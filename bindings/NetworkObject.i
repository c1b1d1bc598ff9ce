// The replicated part of every entity: its net variables, by name or by index.

class NetworkObject {
public:
    ~NetworkObject();
    bool IsLocalNetworkObject() const;
    %extend {
        int GetNetVarHandle(char const* name) const { return $self->GetNetVarHandle(name); }
        int CreateNetVarInt(char const* name, int value) { return $self->CreateNetVarInt(name, value); }
        int CreateNetVarFloat(char const* name, float value) { return $self->CreateNetVarFloat(name, value); }
        // A number (or a numeric string) is an index, any other value a name.
        int GetNetVarInt(char const* name) const { return $self->GetNetVarInt(name); }
        int GetNetVarInt(unsigned short index) const { return $self->GetNetVarInt(static_cast<int32_t>(index)); }
        float GetNetVarFloat(char const* name) const { return $self->GetNetVarFloat(name); }
        float GetNetVarFloat(unsigned short index) const
        {
            return $self->GetNetVarFloat(static_cast<int32_t>(index));
        }
        void SetNetVarInt(unsigned short index, int value) { $self->SetNetVarInt(static_cast<int32_t>(index), value); }
        void SetNetVarFloat(unsigned short index, float value)
        {
            $self->SetNetVarFloat(static_cast<int32_t>(index), value);
        }
        void TransmitNetVarUpdate() { }
    }
};
