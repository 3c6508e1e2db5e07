// The extraction area's DOM-free face: the waveform's arithmetic, for the page and the tests.

export * from './onde.ts';
export * from './image_vague.ts';
export * from './tranches-mp3.ts';
