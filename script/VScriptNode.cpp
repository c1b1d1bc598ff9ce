/*
 * Reads nodes and their port lists from a graph's blob and runs action, condition and operation
 * nodes. Reading stores only the ids of the nodes that feed a port, so Link has to run once the
 * graph can find its nodes and before connected ports are evaluated. Execute then drives the flow:
 * an action goes to the handler registered in VScriptSystem, a condition picks one of two named
 * outputs, and an operation writes its out port before continuing. The incoming flag is passed
 * along unchanged.
 */
#include "script/VScriptNode.h"

#include "core/MathUtil.h"
#include "script/VScript.h"
#include "script/VScriptReader.h"
#include "script/VScriptSystem.h"

#include <initializer_list>
#include <new>

namespace {

bool ReadFlag(VScriptReader& reader, bool& flag)
{
    int32_t word = 0;
    const bool ok = reader.ReadInt(word);
    flag = word != 0;
    return ok;
}

// Nulls the caller's pointer, so a second ReleaseResources finds nothing to give back.
void VScriptNodeReleaseString(InternedString*& string)
{
    if (string != nullptr)
        VScriptSystem::Instance().Release(string);
    string = nullptr;
}

// Operators 4 add, 5 subtract, 6 multiply, 7 divide (a division by zero gives 0).
template <typename T> T Arithmetic(int32_t op, T a, T b)
{
    switch (op) {
    case 4:
        return a + b;
    case 5:
        return a - b;
    case 6:
        return a * b;
    default:
        // Operator 7 ends up here. Integers divide toward zero, so -7 / 2 gives -3, while floats
        // give -3.5.
        return b != T(0) ? a / b : T(0);
    }
}

} // namespace

bool VScriptNode::Read(VScriptReader& reader, VScript* graph)
{
    m_graph = graph;
    return reader.ReadInt(m_id);
}

// Port lists.

bool VScriptPortList::Read(VScriptReader& reader, VScriptNode* owner)
{
    // Starting empty means that a second Read does not leak the old array, and that a failed count
    // leaves no ports from before.
    Free();
    int32_t count = 0;
    // A port record holds at least its id, type and source words.
    if (!reader.ReadCount(count, 12))
        return false;
    if (count == 0)
        return true;
    // Running out of memory becomes a failed read instead of an exception.
    m_ports = new (std::nothrow) VScriptPort[static_cast<size_t>(count)];
    if (m_ports == nullptr)
        return false;
    // Set before the ports are read, so the list describes the whole array even if a port fails
    // midway.
    m_count = count;
    for (int32_t i = 0; i < m_count; ++i)
        if (!m_ports[i].Read(reader, owner))
            return false;
    return true;
}

void VScriptPortList::Link(const VScript* graph)
{
    for (int32_t i = 0; i < m_count; ++i)
        m_ports[i].Link(graph);
}

void VScriptPortList::Free()
{
    delete[] m_ports;
    m_ports = nullptr;
    m_count = 0;
}

VScriptPort* VScriptPortList::Find(int32_t id)
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_ports[i].GetID() == id)
            return &m_ports[i];
    return nullptr;
}

// Action nodes.

bool VScriptActionNode::Read(VScriptReader& reader, VScript* graph)
{
    return VScriptNode::Read(reader, graph) && reader.ReadInterned(m_actionName) && m_ports.Read(reader, this) &&
        ReadFlag(reader, m_flag);
}

void VScriptActionNode::Link()
{
    m_ports.Link(m_graph);
}

void VScriptActionNode::ReleaseResources()
{
    VScriptNodeReleaseString(m_actionName);
    m_ports.Free();
}

void VScriptActionNode::Execute(bool flag)
{
    // Without a registered handler the action is skipped. No output is fired here in either case.
    if (VScriptSystem::ActionHandler handler = VScriptSystem::Instance().GetActionHandler())
        handler(*this, flag);
}

const char* VScriptActionNode::GetActionName() const
{
    return VScriptText(m_actionName);
}

// Condition nodes.

bool VScriptConditionNode::Read(VScriptReader& reader, VScript* graph)
{
    return VScriptNode::Read(reader, graph) && reader.ReadInt(m_operator) && m_a.Read(reader, this) &&
        m_b.Read(reader, this);
}

void VScriptConditionNode::Link()
{
    m_a.Link(m_graph);
    m_b.Link(m_graph);
}

void VScriptConditionNode::ReleaseResources()
{
    m_a.ReleaseResources();
    m_b.ReleaseResources();
}

bool VScriptConditionNode::Evaluate() const
{
    // Operator 1 is true without looking at the ports; 2 and numbers outside 3 to 8 are false, so
    // the flow leaves through "False".
    if (m_operator == 1)
        return true;
    if (m_operator < 3 || m_operator > 8)
        return false;
    // Ports of different, non-numeric types compare as 1. A string against a vector is therefore
    // true for operators 4, 7 and 8 and false for 3, 5 and 6.
    const int32_t order = VScriptPort::Compare(m_a, m_b);
    switch (m_operator) {
    case 3:
        return order == 0;
    case 4:
        return order != 0;
    case 5:
        return order < 0;
    case 6:
        return order <= 0;
    case 7:
        return order > 0;
    default:
        return order >= 0;
    }
}

void VScriptConditionNode::Execute(bool flag)
{
    VScript::FireOutputs(this, Evaluate() ? "True" : "False", flag);
}

// Operation nodes.

bool VScriptOperationNode::Read(VScriptReader& reader, VScript* graph)
{
    return VScriptNode::Read(reader, graph) && reader.ReadInt(m_operator) && m_out.Read(reader, this) &&
        m_a.Read(reader, this) && m_b.Read(reader, this) && ReadFlag(reader, m_conditional);
}

void VScriptOperationNode::Link()
{
    m_out.Link(m_graph);
    m_a.Link(m_graph);
    m_b.Link(m_graph);
}

void VScriptOperationNode::ReleaseResources()
{
    m_out.ReleaseResources();
    m_a.ReleaseResources();
    m_b.ReleaseResources();
}

VScriptPort* VScriptOperationNode::FindPort(int32_t id)
{
    // Searched in this order, so with duplicate ids the out port wins, then A.
    for (VScriptPort* port : {&m_out, &m_a, &m_b})
        if (port->GetID() == id)
            return port;
    return nullptr;
}

// Operator 1 copies A, 2 and 3 store equality or inequality, and 4 to 7 calculate. Another
// operator, or port types that do not suit it, leaves the out port as it was.
void VScriptOperationNode::Operate()
{
    switch (m_operator) {
    case 1:
        // A copy needs identical types: an Int is not converted into a Float port here.
        if (m_out.GetType() == m_a.GetType())
            VScriptPort::Assign(m_out, m_a);
        return;
    case 2:
    case 3:
        if (m_out.GetType() == VScriptPort::TypeBool) {
            const bool equal = VScriptPort::Compare(m_a, m_b) == 0;
            m_out.SetBool(m_operator == 2 ? equal : !equal);
        }
        return;
    case 4:
    case 5:
    case 6:
    case 7:
        break;
    default:
        return;
    }

    // Bool does not count as a number here, so a Bool operand cancels the calculation.
    const auto isNumber = [](const VScriptPort& port) {
        return port.GetType() == VScriptPort::TypeInt || port.GetType() == VScriptPort::TypeFloat;
    };
    if (!isNumber(m_a) || !isNumber(m_b))
        return;
    if (m_a.GetType() == VScriptPort::TypeInt && m_b.GetType() == VScriptPort::TypeInt) {
        const int64_t a = m_a.GetInt();
        const int64_t b = m_b.GetInt();
        // In 64 bits no operation on two 32-bit values can overflow. 2147483647 + 1 gives
        // 2147483648 here, which the narrowing below turns into -2147483648.
        const int64_t result = Arithmetic(m_operator, a, b);
        // Wraps like 32-bit arithmetic.
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result)));
        // The type of the inputs decides the arithmetic, not that of the out port: 7 / 2 on Int
        // ports reaches a Float port as 3.0.
        if (m_out.GetType() == VScriptPort::TypeInt)
            m_out.SetInt(value);
        else if (m_out.GetType() == VScriptPort::TypeFloat)
            m_out.SetFloat(static_cast<float>(value));
        return;
    }
    // One Float input is enough to calculate in floats: 7 / 2.0 gives 3.5, which an Int out port
    // stores as 3.
    const float a = m_a.GetFloat();
    const float b = m_b.GetFloat();
    const float result = Arithmetic(m_operator, a, b);
    if (m_out.GetType() == VScriptPort::TypeInt)
        m_out.SetInt(TruncateToInt32(result));
    else if (m_out.GetType() == VScriptPort::TypeFloat)
        m_out.SetFloat(result);
}

void VScriptOperationNode::Execute(bool flag)
{
    // A conditional operation reached with a false flag skips the calculation but still continues
    // through "Done".
    if (!m_conditional || flag)
        Operate();
    VScript::FireOutputs(this, "Done", flag);
}
