// French text -> en.
export const en: Record<string, string> = {
  'Bienvenue dans Orvane Player': "Welcome to Orvane Player",
};
