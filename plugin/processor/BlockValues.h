#pragma once

#include "../Parameters.h"
#include "../Modules.h"

#include <juce_audio_basics/juce_audio_basics.h>

class CGAP;

// What the steps of one block share, read once at its start: a module standing in two
// slots, and every stage, see one value for the whole block even while the host moves
// a parameter.

// Tempo (120 when the host gives none, or one that is not a positive finite number)
// and play flag of the host's play head.
struct PlayState
{
    float bpm = 120.0f;
    bool playing = false;
};

// Shape value (0..1) of the five block-rate LFOs at the start of the block: after their
// rate update and re-alignment, before the phase advance. The chain turns them into
// (2v - 1) x depth where depth > 0.001 and the mode is not 3; 0.5 is neutral.
struct LfoBlockValues
{
    float reverb = 0.5f, flanger = 0.5f, phaser = 0.5f, noise = 0.5f, wow = 0.5f;
};

// The slot list, the bypass flags, the switches and the plain values the modules take.
struct ChainSwitches
{
    int slots[modules::count] {};   // a module id, or any other value for none
    ModuleFlags bypassed;   // each module's bypass switch
    bool bypassSplit = true;
    bool autogainSat = false, autogainWf = false, antiAlias = false, splitFilter = false;
    bool slowDelay = false, delayFree = false, delayFbLoop = false, freeze = false;
    int grindAlgo = 0;
    float slew = 0.0f, gate = 0.0f, tremoloShape = 0.5f, wowSpeed = 0.5f;
    float delayWidth = 0.5f, delayTimeL = 0.0f, delayTimeR = 0.0f;
    // What the block-rate LFOs move.
    float flangerDepth = 0.0f, flangerRate = 0.0f, phaserDepth = 0.0f, phaserRate = 0.0f, width = 0.5f;
    // The LFO target modes (LfoUtils::TargetMode), as the parameters hold them.
    int hpfLfoMode = 0, lpfLfoMode = 0, splitLfoMode = 0, combLfoMode = 0, satLfoMode = 0, wfLfoMode = 0;
    int reverbLfoMode = 0, flangerLfoMode = 0, phaserLfoMode = 0, noiseLfoMode = 0, wowLfoMode = 0;
};

// The Grind and delay values of the block.
struct ChainValues
{
    double hostRate = 44100.0;
    float modulatedGrind = 0.0f;
    float crushBits = 16.0f;
    float crushHold = 1.0f;   // host-rate samples, already rounded when quantize is on
    float delayMixL = 0.0f, delayMixR = 0.0f;
    float feedbackL = 0.0f, feedbackR = 0.0f;
};

// What the module steps of one block share: the work buffer at its rate, and the values
// the block-rate LFOs and the Grind rules made of the parameters.
struct ChainBlock
{
    CGAP& p;
    juce::AudioBuffer<float>& work;
    double processRate;
    float rate;   // processRate in single precision, as the stages take it
    float blockSeconds;   // of the host block: the level followers' time step
    float reverbSize = 0.0f, reverbMix = 0.0f;
    float flangerDepth = 0.0f, flangerRate = 0.0f;
    float phaserDepth = 0.0f, phaserRate = 0.0f;
    float noiseAmount = 0.0f;
    float wowAmount = 0.0f, chorusAmount = 0.0f;
    // Zero while the Grind module's switch is on.
    float grindAmount = 0.0f, slewAmount = 0.0f;
    // The crusher's hold at the processing rate.
    float hold = 1.0f;
};
