/*
 * Chooses which input of an anim-tree node plays: by comparing two named values, by a number that
 * is set or drawn at random, or one after the other with a cross-fade. The conditional node
 * chooses again whenever one of its values is stored, the switch when its variable is set or on
 * Reset, and the sequence when the current input's Update returns false. Parameters and resets go
 * to all inputs, not just the chosen one, so the others are up to date when their turn comes.
 */
#include "anim/AnimTreeSelectorNodes.h"

#include "anim/AnimationPlayer.h"
#include "core/FieldReader.h"
#include "core/MathUtil.h"
#include "core/Random.h"

#include <cstring>

// Conditional.

void ConditionalNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("VariableOneName", m_firstName, sizeof(m_firstName));
    reader.ReadString("VariableTwoName", m_secondName, sizeof(m_secondName));
    reader.ReadString("ConditionalExpression", m_expression, sizeof(m_expression));
    reader.ReadFloat("VariableOne", m_firstValue, 0.0f);
    reader.ReadFloat("VariableTwo", m_secondValue, 0.0f);
    reader.ReadInt("InputFromA", m_inputs[0].m_index, 0);
    reader.ReadInt("InputFromB", m_inputs[1].m_index, 0);
}

bool ConditionalNode::SelectsA(const char* expression, float x, float y)
{
    // The strict comparisons ask for a gap of at least Epsilon, so two nearly equal values count
    // as neither less nor greater.
    if (std::strcmp(expression, "<") == 0)
        return y >= x + Epsilon;
    if (std::strcmp(expression, ">") == 0)
        return x >= y + Epsilon;
    if (std::strcmp(expression, "<=") == 0)
        return y + Epsilon >= x;
    if (std::strcmp(expression, ">=") == 0)
        return x >= y;
    if (std::strcmp(expression, "!=") == 0)
        return x != y;
    if (std::strcmp(expression, "=") == 0)
        return x == y;
    // Any other expression ignores y and uses x as a flag: 1 selects A and 0 selects B. The test
    // is on the bits, so -0.0f also selects A.
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits != 0;
}

void ConditionalNode::Evaluate()
{
    m_selected = SelectsA(m_expression, m_firstValue, m_secondValue) ? 0 : 1;
}

void ConditionalNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    InstantiateInputs(context);
    // Needed here because the values just read have not been compared yet; later only StoreValue
    // does it.
    Evaluate();
}

bool ConditionalNode::StoreValue(const char* name, float value)
{
    bool handled = false;
    if (IsParameter(name, m_firstName)) {
        m_firstValue = value;
        handled = true;
    }
    // Not an else: both variables may have the same name, and then both take the value.
    if (IsParameter(name, m_secondName)) {
        m_secondValue = value;
        handled = true;
    }
    if (handled)
        Evaluate();
    return handled;
}

bool ConditionalNode::SetFloat(const char* name, float value)
{
    const bool handled = StoreValue(name, value);
    // The inputs are called on the left of ||, so they get the value even when this node has
    // already taken it.
    return AnimTreeListNode::SetFloat(name, value) || handled;
}

bool ConditionalNode::SetInt(const char* name, int32_t value)
{
    // Integers are compared as floats, exact up to 16777216; 16777217 is stored as 16777216.
    const bool handled = StoreValue(name, static_cast<float>(value));
    return AnimTreeListNode::SetInt(name, value) || handled;
}

bool ConditionalNode::GetFloat(const char* name, float& out)
{
    bool handled = false;
    if (IsParameter(name, m_firstName)) {
        out = m_firstValue;
        handled = true;
    }
    if (IsParameter(name, m_secondName)) {
        out = m_secondValue;
        handled = true;
    }
    // The inputs are asked last, so one that knows the same name overwrites the value written
    // above.
    return AnimTreeListNode::GetFloat(name, out) || handled;
}

bool ConditionalNode::GetInt(const char* name, int32_t& out)
{
    bool handled = false;
    if (IsParameter(name, m_firstName)) {
        out = TruncateToInt32(m_firstValue);
        handled = true;
    }
    if (IsParameter(name, m_secondName)) {
        out = TruncateToInt32(m_secondValue);
        handled = true;
    }
    return AnimTreeListNode::GetInt(name, out) || handled;
}

// Switch.

void SwitchNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    float weights[InputCount] = {};
    int32_t indices[InputCount] = {};
    reader.ReadFloat4("Weight", weights);
    reader.ReadIntArray("InputFrom", indices, InputCount);
    reader.ReadInt("Default", m_defaultChoice, 0);
    reader.ReadString("QueryVariable", m_queryName, sizeof(m_queryName));
    for (int32_t i = 0; i < InputCount; ++i) {
        m_inputs[i].m_index = indices[i];
        // An empty slot gets no tickets whatever its weight, so the draw cannot land on it.
        if (indices[i] == -1) {
            m_tickets[i] = 0;
            continue;
        }
        // Weights outside [0, 1] would overrun the draw's table.
        const float tickets = weights[i] * static_cast<float>(MaxTickets);
        m_tickets[i] = tickets > 0.0f
            ? (tickets < static_cast<float>(MaxTickets) ? static_cast<int32_t>(tickets) : MaxTickets)
            : 0;
    }
}

AnimTreeNode& SwitchNode::Current() const
{
    // The choice can be any integer a caller has set, -1 included, so it is checked before it is
    // used as an index.
    if (m_currentChoice < 0 || m_currentChoice >= InputCount)
        return AnimTreeNode::GetNullNode();
    return Input(m_currentChoice);
}

void SwitchNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    // Stands on the first input until Reset applies the default or makes the draw.
    m_currentChoice = 0;
    InstantiateInputs(context);
}

bool SwitchNode::SetInt(const char* name, int32_t value)
{
    bool handled = false;
    if (IsParameter(name, m_queryName)) {
        m_currentChoice = value;
        // Setting the default as well keeps the choice across Reset. Setting -1 plays the null
        // node until the next Reset, which then draws at random.
        m_defaultChoice = value;
        handled = true;
    }
    return AnimTreeListNode::SetInt(name, value) || handled;
}

bool SwitchNode::GetInt(const char* name, int32_t& out)
{
    bool handled = false;
    if (IsParameter(name, m_queryName)) {
        out = m_currentChoice;
        handled = true;
    }
    return AnimTreeListNode::GetInt(name, out) || handled;
}

void SwitchNode::Reset()
{
    if (m_defaultChoice == -1) {
        int32_t table[TicketTableSize] = {};
        int32_t sum = 0;
        // Each input is entered once per ticket: 2 tickets for input 0 and 1 for input 1 give 0,
        // 0, 1, so input 0 comes up about two times in three.
        for (int32_t i = 0; i < InputCount; ++i)
            for (int32_t t = 0; t < m_tickets[i] && sum < TicketTableSize; ++t)
                table[sum++] = i;
        // Without tickets there is nothing to draw from: the first input plays.
        m_currentChoice = sum > 0 ? table[Random::GetShared().Next() % sum] : 0;
    } else {
        m_currentChoice = m_defaultChoice;
    }
    AnimTreeListNode::Reset();
}

// Sequence.

void SequenceNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    int32_t indices[MaxSequenceInputs] = {};
    reader.ReadIntArray("InputFrom", indices, MaxSequenceInputs);
    m_inputCount = 0;
    // Empty slots are squeezed out: 4, -1, 7 becomes two inputs, 4 and 7. StartInput therefore
    // counts in the shortened list.
    for (int32_t index : indices)
        if (index != -1)
            m_inputs[m_inputCount++].m_index = index;
    reader.ReadUInt("StartInput", m_startInput, 0);
    reader.ReadInt("LoopCount", m_loopCount, 0);
    uint32_t randomize = 0;
    reader.ReadBool("Randomize", randomize, 0);
    m_randomize = randomize != 0 ? 1 : 0;
    reader.ReadFloat("BlendTime", m_blendTime, 0.0f);
    m_currentInput = static_cast<int32_t>(m_startInput);
}

bool SequenceNode::IsPlayable() const
{
    return m_inputCount > 0 && m_startInput < static_cast<uint32_t>(m_inputCount);
}

void SequenceNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    InstantiateInputs(context);
    // Has to follow InstantiateInputs, since the target is cloned from the first input's player.
    m_blendTarget = CreateBlendTarget(Input(0).GetPlayer(), false);
    m_currentInput = static_cast<int32_t>(m_startInput);
}

void SequenceNode::Release()
{
    AnimTreeListNode::Release();
    DestroyBlendTarget(m_blendTarget);
}

void SequenceNode::Reset()
{
    m_loopsDone = 0;
    m_randomPicks = 0;
    m_blendRemaining = 0.0f;
    m_previousInput = -1;
    m_finished = 0;
    m_currentInput = static_cast<int32_t>(m_startInput);
    AnimTreeListNode::Reset();
}

// Leaves the current input and a running cross-fade as they are; only the pass count and the
// finished flag start again.
void SequenceNode::Loop()
{
    AnimTreeListNode::Loop();
    m_loopsDone = 0;
    m_finished = 0;
}

void SequenceNode::Advance()
{
    // An input still fading out from the change before is rewound here, because its slot is about
    // to be reused.
    if (m_previousInput != -1)
        Input(m_previousInput).Reset();
    m_blendRemaining = m_blendTime;
    m_previousInput = m_currentInput;
    int32_t next;
    bool pass;
    if (m_randomize != 0) {
        ++m_randomPicks;
        // Picks may repeat; with 3 inputs, every third pick counts as a pass.
        next = Random::GetShared().Next() % m_inputCount;
        pass = m_randomPicks == m_inputCount;
        // Each counted pass starts a new count, so a loop count above 1 can finish.
        if (pass)
            m_randomPicks = 0;
    } else {
        next = (m_currentInput + 1) % m_inputCount;
        // A pass ends on the return to the start: with 3 inputs and start 1 the order is 1, 2, 0,
        // and the step back to 1 counts.
        pass = next == static_cast<int32_t>(m_startInput);
    }
    if (pass) {
        ++m_loopsDone;
        // A loop count of 0 never finishes.
        if (m_loopCount != 0 && m_loopCount == m_loopsDone)
            m_finished = 1;
    }
    m_currentInput = next;
}

bool SequenceNode::Update(float& step, AnimationPlayer*& out)
{
    if (m_finished != 0) {
        // A finished sequence still updates its input with a zero step, so out gets a player while
        // the time stands still.
        float hold = 0.0f;
        Current().Update(hold, out);
    } else if (!Current().Update(step, out)) {
        Advance();
    }
    if (m_previousInput == -1)
        return m_finished == 0;
    float hold = 0.0f;
    AnimationPlayer* previous = nullptr;
    // The outgoing input is held at its last pose by a zero step while it fades.
    Input(m_previousInput).Update(hold, previous);
    if (m_blendRemaining <= 0.0f) {
        if (previous != nullptr)
            Input(m_previousInput).Reset();
        m_previousInput = -1;
        return m_finished == 0;
    }
    // The weight is the outgoing input's share: with a blend time of 0.2 and 0.05 left it is 0.25.
    // The division is reached only with time remaining, which a blend time of 0 never gives.
    BlendPlayers(Current().GetPlayer(), m_blendTarget, previous, m_blendRemaining / m_blendTime);
    if (m_blendTarget != nullptr)
        out = m_blendTarget;
    m_blendRemaining -= step;
    return m_finished == 0;
}
