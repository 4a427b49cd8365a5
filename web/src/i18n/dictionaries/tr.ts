// French text -> tr.
export const tr: Record<string, string> = {
  'Bienvenue dans Orvane Player': "Orvane Player'a hoş geldiniz",
};
