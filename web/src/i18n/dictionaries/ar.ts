// French text -> ar.
export const ar: Record<string, string> = {
  'Bienvenue dans Orvane Player': "مرحبًا بك في Orvane Player",
};
