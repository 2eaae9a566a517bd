#!/usr/bin/python3
"""Remakes the MIDI fixtures of this folder with another MIDI library than ours (mido) and
from the hand-written hex descriptions (*.hex). See README.md for what each file holds."""
import os
import mido
from mido import Message, MetaMessage, MidiFile, MidiTrack

here = os.path.dirname(os.path.abspath(__file__))


def chart():
    f = MidiFile(type=1, ticks_per_beat=480)
    tempo = MidiTrack()
    f.tracks.append(tempo)
    tempo.append(MetaMessage('track_name', name='tempo', time=0))
    tempo.append(MetaMessage('set_tempo', tempo=500000, time=0))
    tempo.append(MetaMessage('time_signature', numerator=4, denominator=4, time=0))
    tempo.append(MetaMessage('set_tempo', tempo=400000, time=1920))
    tempo.append(MetaMessage('time_signature', numerator=3, denominator=4, time=1920))

    part = MidiTrack()
    f.tracks.append(part)
    part.append(MetaMessage('track_name', name='PART GUITAR', time=0))
    part.append(Message('program_change', channel=0, program=29, time=0))
    part.append(Message('note_on', channel=0, note=96, velocity=100, time=480))
    part.append(Message('note_on', channel=0, note=97, velocity=100, time=0))
    part.append(Message('control_change', channel=0, control=7, value=90, time=0))
    part.append(MetaMessage('text', text='[play]', time=0))
    part.append(Message('note_off', channel=0, note=96, velocity=64, time=240))
    part.append(Message('note_on', channel=0, note=97, velocity=0, time=0))
    part.append(Message('pitchwheel', channel=0, pitch=1000, time=0))
    part.append(Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=120))
    part.append(Message('note_on', channel=1, note=60, velocity=80, time=120))
    part.append(MetaMessage('lyrics', text='la', time=0))
    part.append(Message('aftertouch', channel=1, value=50, time=10))
    part.append(Message('polytouch', channel=1, note=60, value=40, time=0))
    part.append(Message('note_off', channel=1, note=60, velocity=0, time=470))
    part.append(MetaMessage('marker', text='verse', time=960))

    events = MidiTrack()
    f.tracks.append(events)
    events.append(MetaMessage('track_name', name='EVENTS', time=0))
    events.append(MetaMessage('text', text='[section intro]', time=0))
    events.append(MetaMessage('text', text='[end]', time=3840))
    f.save(os.path.join(here, 'mido_chart.mid'))


def division96():
    f = MidiFile(type=0, ticks_per_beat=96)
    t = MidiTrack()
    f.tracks.append(t)
    t.append(MetaMessage('set_tempo', tempo=600000, time=0))
    t.append(Message('note_on', channel=9, note=36, velocity=127, time=1))
    t.append(Message('note_on', channel=9, note=38, velocity=127, time=0))
    t.append(Message('note_off', channel=9, note=36, velocity=0, time=95))
    t.append(Message('note_off', channel=9, note=38, velocity=0, time=0))
    f.save(os.path.join(here, 'mido_division96.mid'))


def from_hex(name):
    words = []
    with open(os.path.join(here, name + '.hex')) as src:
        for line in src:
            words += line.split('#', 1)[0].split()
    with open(os.path.join(here, name + '.mid'), 'wb') as out:
        out.write(bytes(int(w, 16) for w in words))


chart()
division96()
from_hex('running_status')
