/*
 * Synthesizes tones, noise and chords as float samples from fixed formulas and packs them into the
 * asset bytes of a test database, then writes the scene entities that play them. A short sound
 * runs from its samples through a 16-bit bank into a wav asset, while the two long streams are
 * encoded as Ogg Vorbis and their wav assets carry an empty bank. The event project, the assets
 * and the entities are tied together by name alone, so a name changed in one place has to change
 * in the others. No state is kept between calls except the caller's serial counter, which the
 * entity methods advance.
 */
#include "support/DefaultSoundWriter.h"

#include "support/AudioBankWriter.h"
#include "support/DatabaseWriter.h"
#include "support/DefaultSceneWriter.h"
#include "support/OggVorbisWriter.h"
#include "support/SceneWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t TypeDesigner = 4;
constexpr uint32_t DesignerVersion = 2;
constexpr uint32_t TypeWav = 17;
constexpr uint32_t WavVersion = 5;
constexpr uint32_t Rate = DefaultSoundWriter::SampleRate;
constexpr double TwoPi = 6.283185307179586;

// Appends the value low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
void DefaultSoundWriterPutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The sample count is cut to a whole number and the wave starts at phase zero. The result loops
// without a click only if frequency times seconds is a whole number, as there is no fade here.
std::vector<float> Sine(float frequency, float seconds, float amplitude)
{
    std::vector<float> samples(static_cast<size_t>(static_cast<float>(Rate) * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(TwoPi * frequency * static_cast<double>(i) / Rate));
    return samples;
}

// The first and last RampSeconds rise from and fall to silence along a raised cosine.
std::vector<float> Ramped(std::vector<float> samples)
{
    // Capping the ramp at half the length keeps the two fades from overlapping in a short sound.
    // Empty input gives a ramp of 0 and comes back unchanged.
    const size_t ramp = std::min(samples.size() / 2, static_cast<size_t>(DefaultSoundWriter::RampSeconds * Rate));
    for (size_t i = 0; i < ramp; ++i) {
        // The gain is 0 at i = 0 and 0.5 halfway up the ramp, so the first and the last sample are
        // exactly silent.
        const auto gain = static_cast<float>(0.5 - 0.5 * std::cos(3.141592653589793 * static_cast<double>(i) / ramp));
        samples[i] *= gain;
        samples[samples.size() - 1 - i] *= gain;
    }
    return samples;
}

// A craft blowing up: a rumble of low-passed noise over a tone falling from 140 to 40 Hz,
// dying away over a second and a half; its loudest sample at the amplitude.
std::vector<float> Explosion(float amplitude)
{
    constexpr float Seconds = 1.5f;
    // The envelope falls to about 37% every 0.35 s and still stands near 1.4% at 1.5 s; the
    // closing ramp takes that remainder to zero.
    constexpr double DecaySeconds = 0.35;
    // Two one-pole low-pass stages at 400 Hz.
    const double smoothing = 1.0 - std::exp(-TwoPi * 400.0 / Rate);
    std::vector<float> samples(static_cast<size_t>(Seconds * Rate));
    uint32_t noise = 0x2545F491u;
    double low1 = 0.0;
    double low2 = 0.0;
    double phase = 0.0;
    float peak = 0.0f;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / Rate;
        // A linear congruential generator that relies on unsigned wraparound. With the fixed seed,
        // each run gives the same noise and so the same asset bytes.
        noise = noise * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones of such a generator, and maps the remaining
        // 24 from 0..16777215 to the range from -1 up to just below 1.
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        low1 += smoothing * (white - low1);
        low2 += smoothing * (low1 - low2);
        // The phase is summed step by step because the frequency changes: 140 Hz at the start,
        // about 77 Hz at 0.3 s, close to 40 Hz at the end. Computing it as frequency times t would
        // bend the pitch wrongly.
        phase += TwoPi * (40.0 + 100.0 * std::exp(-t / 0.3)) / Rate;
        const double value = (4.0 * low2 + 0.4 * std::sin(phase)) * std::exp(-t / DecaySeconds);
        samples[i] = static_cast<float>(value);
        peak = std::max(peak, std::fabs(samples[i]));
    }
    // Scaling has to wait until the whole sound is known, since the peak is found along the way.
    // The ramps applied afterwards have gains of at most 1, so the amplitude stays an upper bound.
    for (float& sample : samples)
        sample *= amplitude / peak;
    return Ramped(std::move(samples));
}

std::vector<uint8_t> Bank(const std::vector<float>& samples)
{
    AudioBankWriter bank;
    bank.AddSubSound(Rate, 1, 16, AudioBankWriter::Pcm16(samples));
    return bank.Write();
}

} // namespace

// Each wave named here must match an asset name that Add builds from SoundNames plus ".wav",
// including its case.
std::vector<uint8_t> DefaultSoundWriter::Project()
{
    AudioProjectWriter project(ProjectName);
    project.AddCategory("Ingame");
    project.AddCategory("UI");
    const AudioProjectWriter::GroupId group = project.AddGroup(AudioProjectWriter::Top, "Default");
    AudioEventSpec hum;
    hum.m_mode = 0x10;
    // The same distances stand as Radius and OuterRadius on the hum's emitter in AddLevelEntities;
    // change them together.
    hum.m_minDistance = 10.0f;
    hum.m_maxDistance = 100.0f;
    hum.m_dopplerScale = 0.0f;
    hum.m_looping = true;
    hum.m_waves = {"Hum.wav"};
    project.AddEvent(group, "Hum", hum);
    AudioEventSpec blip;
    blip.m_category = 1;
    blip.m_waves = {"Blip.wav"};
    project.AddEvent(group, "Blip", blip);
    AudioEventSpec burst;
    burst.m_waves = {"Burst.wav"};
    project.AddEvent(group, "Burst", burst);
    AudioEventSpec raiderBurst;
    raiderBurst.m_waves = {"RaiderBurst.wav"};
    project.AddEvent(group, "RaiderBurst", raiderBurst);
    AudioEventSpec explosion;
    explosion.m_waves = {"Explosion.wav"};
    project.AddEvent(group, "Explosion", explosion);
    return project.Write();
}

std::vector<uint8_t> DefaultSoundWriter::DesignerAsset()
{
    const std::vector<uint8_t> project = Project();
    std::vector<uint8_t> out;
    // A header of 16 bytes, four 32-bit values with the project's size as the third, comes before
    // the project's bytes.
    DefaultSoundWriterPutU32(out, 0);
    DefaultSoundWriterPutU32(out, 0);
    DefaultSoundWriterPutU32(out, static_cast<uint32_t>(project.size()));
    DefaultSoundWriterPutU32(out, 0);
    out.insert(out.end(), project.begin(), project.end());
    return out;
}

// The layout is 16 bytes of numbers, 32 bytes of name, then the bank from offset 48. An empty bank
// leaves a 48-byte asset with size 0.
std::vector<uint8_t> DefaultSoundWriter::WavAsset(const std::string& name, uint32_t flags,
                                                  const std::vector<uint8_t>& bank)
{
    std::vector<uint8_t> out;
    DefaultSoundWriterPutU32(out, 0);
    DefaultSoundWriterPutU32(out, 0);
    DefaultSoundWriterPutU32(out, static_cast<uint32_t>(bank.size()));
    DefaultSoundWriterPutU32(out, flags);
    // Growing to 48 bytes must come before the copy, which writes into that space, and it
    // zero-fills the rest of the name: "Hum.wav" takes 7 bytes and leaves 25 zeros. A name of 32
    // bytes or more is cut and has no closing zero.
    out.resize(48, 0);
    std::memcpy(out.data() + 16, name.data(), std::min<size_t>(name.size(), 32));
    out.insert(out.end(), bank.begin(), bank.end());
    return out;
}

std::vector<uint8_t> DefaultSoundWriter::MusicStream()
{
    constexpr uint32_t MusicRate = 22050;
    constexpr float Seconds = 4.0f;
    // 440 Hz throughout; a second voice as loud steps between 330 and 550 Hz each second.
    std::vector<float> samples = OggVorbisWriter::Tone(MusicRate, MusicFrequency, Seconds, 0.08f);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Integer division gives the current second, so seconds 0 and 2 sound 330 Hz, 1 and 3
        // sound 550 Hz. Both are whole numbers of hertz, so each step falls where the wave crosses
        // zero and makes no click.
        const float frequency = (i / MusicRate) % 2 == 0 ? 330.0f : 550.0f;
        samples[i] +=
            0.08f * static_cast<float>(std::sin(6.283185307179586 * frequency * static_cast<double>(i) / MusicRate));
    }
    return OggVorbisWriter::Encode(MusicRate, 1, samples);
}

std::vector<uint8_t> DefaultSoundWriter::MenuStream()
{
    constexpr uint32_t MenuRate = 22050;
    constexpr double Seconds = 8.0;
    // Every tone and swell fits whole cycles into the loop, so it loops without a seam.
    struct Voice
    {
        double frequency;
        double amplitude;
        double swell;
        double swellHz;
        double swellPhase;
    };
    // Over 8 s, 146.875 Hz makes 1175 cycles and a swell of 0.125 Hz makes one; a new frequency
    // must also be a multiple of 0.125 Hz. The first two voices swell in opposite phase, one
    // loudest while the other is softest. The amplitudes add up to 0.27, well short of clipping.
    constexpr Voice Voices[] = {
        {146.875, 0.10, 0.25, 0.125, 0.0},
        {MenuFrequency, 0.08, 0.25, 0.125, 3.141592653589793},
        {293.75, 0.05, 0.4, 0.25, 0.0},
        {370.0, 0.04, 0.5, 0.375, 1.5707963267948966},
    };
    std::vector<float> samples(static_cast<size_t>(Seconds * MenuRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / MenuRate;
        double value = 0.0;
        // A voice's loudness moves between 1 - 2 * swell and 1 times its amplitude, so a swell of
        // 0.25 goes down to half and one of 0.5 down to silence.
        for (const Voice& voice : Voices)
            value += voice.amplitude *
                (1.0 - voice.swell + voice.swell * std::sin(TwoPi * voice.swellHz * t + voice.swellPhase)) *
                std::sin(TwoPi * voice.frequency * t);
        samples[i] = static_cast<float>(value);
    }
    return OggVorbisWriter::Encode(MenuRate, 1, samples);
}

void DefaultSoundWriter::Add(DatabaseWriter& database, int32_t sector)
{
    // The two stream assets hold no audio themselves; their sound comes from MusicStream and
    // MenuStream.
    database.AddAsset(sector, TypeWav, WavVersion, MusicName, WavAsset(MusicName, 0x1, {}));
    database.AddAsset(sector, TypeWav, WavVersion, MenuName, WavAsset(MenuName, 0x1, {}));
    database.AddAsset(sector, TypeDesigner, DesignerVersion, ProjectName, DesignerAsset());
    // Samples must know each name in SoundNames, or an empty sound is stored without an error.
    for (const char* name : SoundNames) {
        const std::string file = std::string(name) + ".wav";
        // The hum is heard where the hull stands.
        const uint32_t flags = std::string(name) == "Hum" ? 0x2 : 0;
        database.AddAsset(sector, TypeWav, WavVersion, file, WavAsset(file, flags, Bank(Samples(name))));
    }
}

std::vector<float> DefaultSoundWriter::Samples(const std::string& name)
{
    // A low hum of two seconds, 220 whole cycles, so that it loops without a seam; beside the
    // hull it stays under the music.
    if (name == "Hum")
        return Sine(110.0f, 2.0f, 0.05f);
    // Unlike the hum, which would dip at every loop if it were ramped, the one-shot sounds are
    // ramped so that they start and stop without a click.
    if (name == "Blip")
        return Ramped(Sine(880.0f, 0.15f, 0.15f));
    // The fight's sounds stand well above the music.
    if (name == "Burst")
        return Ramped(Sine(BurstFrequency, 0.12f, 0.3f));
    if (name == "RaiderBurst")
        return Ramped(Sine(RaiderBurstFrequency, 0.12f, 0.3f));
    if (name == "Explosion")
        return Explosion(0.6f);
    return {};
}

void DefaultSoundWriter::AddLevelEntities(SceneWriter& scene, uint32_t& serial, uint16_t page)
{
    DocumentWriter& doc = scene.GetDocument();
    // Each call takes the next serial, so the order of the statements fixes the entities' ids, and
    // the caller's counter has moved on by five at the end. An empty world is passed for entities
    // without a place of their own.
    auto fields = [&serial, page](const char* name, std::vector<float> world) {
        return DefaultSceneWriter::Fields(name, std::move(world), serial++, page);
    };
    const DocumentWriter::NodeId music =
        scene.AddElement("JX.Data.Level.SoundMixGroupEntityData", fields("MusicMixGroup", {}));
    doc.AddString(music, "Category", "MUSIC");
    doc.AddSingle(music, "Volume", MusicLevel);
    const DocumentWriter::NodeId assets = doc.AddEnumerable(music, "SoundAssets");
    doc.AddString(assets, "Element", std::string(MusicName) + ".Wav");
    const DocumentWriter::NodeId ingame =
        scene.AddElement("JX.Data.Level.SoundMixGroupEntityData", fields("IngameMixGroup", {}));
    doc.AddString(ingame, "Category", "Ingame");
    doc.AddBoolean(ingame, "Default", true);
    doc.AddSingle(ingame, "Volume", 1.0f);
    scene.AddElement("JX.Data.Level.SoundReverbConfigEntityData", fields("HullReverb", {}));

    // The hull's hum, where the hull stands.
    const DocumentWriter::NodeId hum =
        scene.AddElement("JX.Data.Level.SoundEmitterEntityData",
                         fields("HullHum", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1.2f, 0, 0, 1}));
    // HumEvent has to name an event that Project adds. The hum loops through that event's
    // m_looping, so no Iterations are set here.
    const DocumentWriter::NodeId sound = doc.AddObject(hum, "SoundEmitterData", "JX.Data.Level.SoundEmitterData");
    doc.AddAssetReference(sound, "SoundAsset", std::string(ProjectName) + ".Designer");
    doc.AddString(sound, "DesignerEventName", HumEvent);
    doc.AddSingle(sound, "Radius", 10.0f);
    doc.AddSingle(sound, "OuterRadius", 100.0f);

    // The music, heard anywhere in the level.
    const DocumentWriter::NodeId tune = scene.AddElement("JX.Data.Level.SoundEmitterEntityData", fields("Music", {}));
    const DocumentWriter::NodeId loop = doc.AddObject(tune, "SoundEmitterData", "JX.Data.Level.SoundEmitterData");
    // A reference is the asset's name plus its type, here ".Wav"; it is not the lower-case ".wav"
    // that belongs to the short sounds' own names.
    doc.AddAssetReference(loop, "SoundAsset", std::string(MusicName) + ".Wav");
    doc.AddInt32(loop, "Iterations", 0);
    doc.AddSingle(loop, "Radius", 10000.0f);
    doc.AddSingle(loop, "OuterRadius", 10000.0f);
}

// Takes two serials, the mix group first and then the emitter. The group's asset list and the
// emitter must name the same asset, or MenuLevel is set for a sound that the emitter doesn't play.
void DefaultSoundWriter::AddMenuEntities(SceneWriter& scene, uint32_t& serial, uint16_t page)
{
    DocumentWriter& doc = scene.GetDocument();
    auto fields = [&serial, page](const char* name) { return DefaultSceneWriter::Fields(name, {}, serial++, page); };
    const DocumentWriter::NodeId group =
        scene.AddElement("JX.Data.Level.SoundMixGroupEntityData", fields("MenuMixGroup"));
    doc.AddString(group, "Category", "MUSIC");
    doc.AddSingle(group, "Volume", MenuLevel);
    doc.AddString(doc.AddEnumerable(group, "SoundAssets"), "Element", std::string(MenuName) + ".Wav");
    const DocumentWriter::NodeId ambient =
        scene.AddElement("JX.Data.Level.SoundEmitterEntityData", fields("MenuAmbient"));
    const DocumentWriter::NodeId loop = doc.AddObject(ambient, "SoundEmitterData", "JX.Data.Level.SoundEmitterData");
    doc.AddAssetReference(loop, "SoundAsset", std::string(MenuName) + ".Wav");
    doc.AddInt32(loop, "Iterations", 0);
    doc.AddSingle(loop, "Radius", 10000.0f);
    doc.AddSingle(loop, "OuterRadius", 10000.0f);
}
