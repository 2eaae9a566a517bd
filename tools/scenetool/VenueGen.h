// VenueGen: what scenetool makes of a venue's objects beyond their properties, for what no
// property sets or what would take pages of them:
//
//   (look (at TARGET ...) (from X Y Z) (fov DEGREES) (hold FRAMES) [(screen X Y)]
//         [(then [(at TARGET ...)] (from X Y Z) [(fov DEGREES)] (move FRAMES) (hold FRAMES)) ...])
//       a camera shot's keyframes: the camera stands at from and frames the mean of the targets
//       (transformables of the directory) for hold frames; each then moves to its own place
//       over move frames and holds there (frames at 30 a second).
//   (placements (rows ROWS COLS (x X0 X1) (y Y0 Y1) (z Z) [(stagger S)] [(jitter J)] [(seed N)]) ...)
//       a crowd's billboard placements: rows from y0 to y1, columns from x0 to x1, every other
//       row shifted by stagger columns, each moved up to jitter at random; the placements go to
//       the crowd's definitions in a seeded shuffle, so the kinds of fan mix. A definition
//       whose template holds a palette "random1.pal" of colours varies its colour: each of its
//       placements takes one of them at random, the same shuffle's.
//   (capture (OBJECT (PROPERTY VALUE) ...) ...)
//       a light preset: the objects take the values (a colour as (R G B) in 0..1), the preset
//       records the directory's lights ("set_preset"), and the objects get their own values back.
//   (stage (INDEX (NAME (pos X Y Z) [(rot X Y Z)] [(stand 0|1)]) ...) ...)
//       a stage configuration's arrangements (INDEX 0 to 10): where each band member (by name, in
//       the band's own space) and each other transformable of the directory stands, and whether a
//       member stands (the drummer sits unless told). Arrangement 0 places all four members; an
//       arrangement takes arrangement 0's places for what it does not name.
//
// Each runs once every property and place of the directory is set. False, with a notice, for a
// description it cannot make.
#pragma once

class DataArray;
class ObjectDir;
namespace Cvn {
class Object;
}

bool VenueGenObject(Cvn::Object* obj, DataArray* desc, ObjectDir* dir);
