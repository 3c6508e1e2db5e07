// The video export: its button and panel, and the job that renders, encodes and writes the video.

export { boutonExport, exAnnuler, exLancer, EX } from './panneau.ts';
