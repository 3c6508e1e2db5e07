// The Atelier's face: the creation renderer (the player's creations, the
// preview, thumbnails) and its test hook.

export * from './rendu/index.ts';
