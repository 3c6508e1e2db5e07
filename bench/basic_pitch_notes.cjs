// bench/basic_pitch_notes.cjs DOSSIER_NPM fichier.f32 …
// The notes npm @spotify/basic-pitch reads from raw mono 22,050 Hz float32 files, as JSON
// lines [[start s, MIDI pitch, duration s], …], one per file, in the order given. The
// package is installed for the benchmark only (DOSSIER_NPM), with its own weights; the
// model is loaded from memory, never fetched.
const fs = require('fs');
const path = require('path');
const dossier = process.argv[2];
const exiger = (nom) => require(path.join(dossier, 'node_modules', nom));
const tf = exiger('@tensorflow/tfjs');
const bp = exiger('@spotify/basic-pitch');

async function principal() {
  await tf.setBackend('cpu');
  const racine = path.join(dossier, 'node_modules/@spotify/basic-pitch/model');
  const json = JSON.parse(fs.readFileSync(path.join(racine, 'model.json'), 'utf8'));
  const poids = Buffer.concat(json.weightsManifest.flatMap((g) => g.paths.map((p) => fs.readFileSync(path.join(racine, p)))));
  const modele = await tf.loadGraphModel(tf.io.fromMemory({
    modelTopology: json.modelTopology, weightSpecs: json.weightsManifest.flatMap((g) => g.weights),
    weightData: poids.buffer.slice(poids.byteOffset, poids.byteOffset + poids.byteLength), format: json.format,
    generatedBy: json.generatedBy, convertedBy: json.convertedBy,
  }));
  const lecteur = new bp.BasicPitch(modele);
  for (const f of process.argv.slice(3)) {
    const o = fs.readFileSync(f);
    const x = new Float32Array(o.buffer.slice(o.byteOffset, o.byteOffset + o.byteLength));
    const images = [], attaques = [], contours = [];
    await lecteur.evaluateModel(x, (a, b, c) => { images.push(...a); attaques.push(...b); contours.push(...c); }, () => {});
    const notes = bp.noteFramesToTime(bp.addPitchBendsToNoteEvents(contours, bp.outputToNotesPoly(images, attaques, 0.25, 0.25, 5)));
    console.log(JSON.stringify(notes.map((n) => [n.startTimeSeconds, n.pitchMidi, n.durationSeconds])));
  }
}
principal().catch((e) => { console.error(e); process.exit(1); });
